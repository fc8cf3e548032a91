// What std::terminate does in velmora.dll: abort, and nothing else.
//
// The runtime's default terminate handler prints the type of the uncaught
// exception to stderr, demangled, and so links a demangler and printf into the
// DLL (about a third of its size). The library shows and logs nothing, and no
// exception leaves ExtSet, so terminate is never reached by design; should it
// be, aborting quietly is all the library wants of it. Defined here, in the
// DLL only, this definition is the one the linker takes in place of the
// runtime's.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
