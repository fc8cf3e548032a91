// The std::string members that the runtime's exception classes
// (std::length_error among them) use for their messages, instantiated in
// velmora.dll itself.
//
// Those classes keep their message in a copy-on-write string and build it
// through a small-string one; statically linked, they would pull in the
// runtime's whole instantiations of both string types (about 85 KB, nearly all
// unused). With the few members they call defined here, the linker takes these
// and leaves those archive members out. The code is the same library code,
// from the same headers: the exceptions and their messages are unchanged.
//
// This file holds the small-string members; RuntimeCowStrings.cpp, built with
// the copy-on-write string as std::string, holds the others.
#include <string>

template void std::basic_string<char>::_M_assign(const std::string&);
template char* std::basic_string<char>::_M_create(std::string::size_type&,
                                                  std::string::size_type);
