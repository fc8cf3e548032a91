// The C++ runtime's emergency pool, given back when the image unloads.
//
// libstdc++ allocates, when the image loads, a pool from which it takes an
// exception object when malloc has none to give (eh_alloc.o): so std::bad_alloc
// can still be thrown, and caught, once memory has run out. The runtime never
// frees that pool by itself (a program's pool lasts until the process ends);
// in a DLL that a host loads and unloads again, each load would leave its pool
// behind in the host's heap. __gnu_cxx::__freeres, libstdc++'s own call for
// that, frees it as the image unloads, after everything else of the image has
// run.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct PoolRelease {
  ~PoolRelease() { __gnu_cxx::__freeres(); }
};

// Constructed before main or DllMain runs and destroyed at exit or unload.
[[maybe_unused]] const PoolRelease poolRelease;

}  // namespace
