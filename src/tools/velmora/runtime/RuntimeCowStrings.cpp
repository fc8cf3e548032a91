// The copy-on-write std::string members that the runtime's exception classes
// use for their messages, instantiated in velmora.dll itself; see
// RuntimeStrings.cpp for why. Built with _GLIBCXX_USE_CXX11_ABI=0, so that
// std::string names the copy-on-write string.
#include <string>

static_assert(!_GLIBCXX_USE_CXX11_ABI, "std::string must be the COW string");

using String = std::basic_string<char>;

template void std::basic_string<char>::swap(String&);
template String& std::basic_string<char>::assign(const String&);
template char* std::basic_string<char>::_S_construct(
    String::size_type, char, const std::allocator<char>&);
template String::_Rep* std::basic_string<char>::_Rep::_S_create(
    String::size_type, String::size_type, const std::allocator<char>&);
template char* std::basic_string<char>::_Rep::_M_clone(
    const std::allocator<char>&, String::size_type);
template void std::basic_string<char>::_Rep::_M_destroy(
    const std::allocator<char>&);
template void std::basic_string<char>::_Rep::_M_dispose(
    const std::allocator<char>&);
