# What both cross toolchains share (mingw-i686.cmake, mingw-x86_64.cmake, which
# set VELMORA_MINGW_TRIPLE first): Windows binaries compiled by clang and
# linked by lld in their MinGW modes, against Debian's mingw-w64 headers and
# libraries and the C++ runtime of Debian's mingw-w64 GCC 12 (libstdc++, libgcc
# and its unwinder, libgcc_eh), with CodeView debug information, so that each
# image gets a PDB that Windows debuggers read (GCC writes DWARF only).
#
# The compiler's own search for headers and libraries is narrowed to the
# mingw-w64 tree (--sysroot=/usr/TRIPLE); the C++ headers and libraries are
# those of one of GCC's two thread models, which velmora's build chooses for
# each target (cmake/ThreadModel.cmake): clang finds neither by itself.
set(CMAKE_SYSTEM_NAME Windows)

# Debian's clang 16 and lld 16 (clang-16, lld-16), from the folder where the
# compiler driver finds its own lld.
set(CMAKE_C_COMPILER /usr/lib/llvm-16/bin/clang)
set(CMAKE_CXX_COMPILER /usr/lib/llvm-16/bin/clang++)
set(CMAKE_C_COMPILER_TARGET ${VELMORA_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VELMORA_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${VELMORA_MINGW_TRIPLE})
# GCC's mingw-w64 runtime, one folder per thread model (12-win32, 12-posix).
set(VELMORA_MINGW_GCC_LIBRARIES /usr/lib/gcc/${VELMORA_MINGW_TRIPLE}/12)

# The C++ headers come from the thread model, not from the compiler's search
# (as does the form of the debug information: CodeView for what ships,
# cmake/ThreadModel.cmake). Every image is linked by lld; the libraries
# of the win32 thread model are searched last (-Wl,-L comes after every -L on
# lld's command line), after any folder that a target names, so that any
# program links.
set(CMAKE_CXX_FLAGS_INIT -nostdinc++)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
    "-fuse-ld=lld -Qunused-arguments -Wl,-L${VELMORA_MINGW_GCC_LIBRARIES}-win32")
endforeach()

# The link takes no folder from the builder's environment: for a target of the
# build machine's own architecture (x86-64 here) the compiler driver hands
# LIBRARY_PATH's folders to the linker, and lld writes its command line into
# each PDB, so that a builder's LIBRARY_PATH would change the 64-bit images.
set(CMAKE_C_LINKER_LAUNCHER env -u LIBRARY_PATH)
set(CMAKE_CXX_LINKER_LAUNCHER env -u LIBRARY_PATH)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
