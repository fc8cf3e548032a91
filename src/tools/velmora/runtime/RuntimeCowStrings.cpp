// The copy-on-write std::string members that the runtime's exception classes
// use for their messages, instantiated in velmora.dll itself; see
// RuntimeStrings.cpp for why. Built with _GLIBCXX_USE_CXX11_ABI=0, so that
// std::string names the copy-on-write string.
#include <string>

static_assert(!_GLIBCXX_USE_CXX11_ABI, "std::string must be the COW string");

template void std::string::swap(std::string&);
template std::string& std::string::assign(const std::string&);
template char* std::string::_S_construct(size_type, char,
                                         const std::allocator<char>&);
template std::string::_Rep* std::string::_Rep::_S_create(
    size_type, size_type, const std::allocator<char>&);
template char* std::string::_Rep::_M_clone(const std::allocator<char>&,
                                           size_type);
template void std::string::_Rep::_M_destroy(const std::allocator<char>&);
template void std::string::_Rep::_M_dispose(const std::allocator<char>&);
