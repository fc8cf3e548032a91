# The CMake package of an installed velmora, which is under the zlib license
# (SPDX: Zlib; LICENSE in its sources, share/doc/velmora/LICENSE in its
# release), copyright the velmora authors: find_package(velmora) gives the
# imported target velmora::velmora (velmora.dll, its import library and the
# include folder of velmora.h) of the project's own architecture, by its
# pointer size: the 32-bit DLL of bin/ (velmora-targets.cmake) or the 64-bit
# one of x64/bin/ (velmora-x64-targets.cmake). A tree without the DLL of that
# architecture is no package for the project: find_package says so.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_velmora_targets ${CMAKE_CURRENT_LIST_DIR}/velmora-targets.cmake)
  set(_velmora_architecture "32-bit (x86)")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_velmora_targets ${CMAKE_CURRENT_LIST_DIR}/velmora-x64-targets.cmake)
  set(_velmora_architecture "64-bit (x64)")
else()
  set(velmora_FOUND FALSE)
  string(CONCAT velmora_NOT_FOUND_MESSAGE
    "velmora's package gives the velmora.dll of the project's architecture, "
    "which it takes from CMAKE_SIZEOF_VOID_P; that is not set: enable the C "
    "or CXX language before find_package")
  return()
endif()
if(NOT EXISTS ${_velmora_targets})
  set(velmora_FOUND FALSE)
  string(CONCAT velmora_NOT_FOUND_MESSAGE
    "the velmora at ${CMAKE_CURRENT_LIST_DIR} has no "
    "${_velmora_architecture} velmora.dll, which this "
    "${_velmora_architecture} project needs: use a release that holds it (the "
    "release zip holds both architectures), or build the project for the "
    "other one")
  unset(_velmora_targets)
  unset(_velmora_architecture)
  return()
endif()
include(${_velmora_targets})
unset(_velmora_targets)
unset(_velmora_architecture)
