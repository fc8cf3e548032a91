# What a host's project that builds velmora from its sources installs, the
# install of its build BUILD into PREFIX: velmora's library, its header, import
# libraries and CMake package, and the installer includes that build in its
# DLL; none of the release's documents, nor its host, custom actions or Inno
# Setup entries (with velmora.iss, which calls them).
#   cmake -DBUILD= -DPREFIX= -P subproject-install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}
  ${PREFIX}/*)
# The package's file of the build's own configuration, whichever it is.
list(TRANSFORM installed REPLACE "velmora-targets-[a-z]+\\.cmake$"
  "velmora-targets-CONFIG.cmake")
list(SORT installed)
set(expected
  bin/velmora.dll
  bin/velmora.dll.debug
  include/velmora.h
  lib/cmake/velmora/velmora-config-version.cmake
  lib/cmake/velmora/velmora-config.cmake
  lib/cmake/velmora/velmora-targets-CONFIG.cmake
  lib/cmake/velmora/velmora-targets.cmake
  lib/libvelmora.dll.a
  lib/velmora.def
  lib/velmora.lib
  share/velmora/nsis/velmora.nsh)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "A host's project that adds velmora installs:\n  "
    "${installed}\nnot:\n  ${expected}")
endif()
