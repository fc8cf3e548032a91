// The C++ runtime's per-thread exception state, defined here so that the
// runtime's own definition (libstdc++'s eh_globals.o) is not linked in.
//
// Every throw, catch and rethrow asks the runtime for the calling thread's
// record of its caught exceptions (__cxa_get_globals). libstdc++ keeps it in a
// thread_local variable, which GCC builds for MinGW as emulated thread-local
// storage: the first throw on each thread makes a thread-local storage key
// and allocates the thread's block, and aborts the process when that
// allocation fails, so that running out of memory would end the host instead
// of answering. Here the record is the compiler's native thread-local storage
// (the image's TLS directory, whose blocks the system's loader makes for every
// thread when the image loads and when a thread starts, and frees at thread
// end and at unload): asking for it never allocates, never fails and leaves
// nothing behind after FreeLibrary.
//
// The record's layout is the one the Itanium C++ ABI gives __cxa_eh_globals
// (the caught exceptions, most recent first, and the count of uncaught ones),
// which libsupc++ reads and writes through these two functions only.
#include <cxxabi.h>

namespace __cxxabiv1 {

struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

namespace {

thread_local __cxa_eh_globals threadExceptions = {nullptr, 0};

}  // namespace

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  return &threadExceptions;
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
  return &threadExceptions;
}

}  // namespace __cxxabiv1
