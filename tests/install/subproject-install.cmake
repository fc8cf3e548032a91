# What a host's project that builds velmora from its sources installs, the
# install of its build BUILD into PREFIX: velmora's library, its header, import
# libraries and CMake package; none of the release's documents, nor its host,
# custom actions, NSIS plug-in or Inno Setup entries with their includes. With
# X64 the project is a 64-bit one: its velmora is the 64-bit DLL, in x64/.
#   cmake -DBUILD= -DPREFIX= [-DX64=ON] -P subproject-install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}
  ${PREFIX}/*)
# The package's file of the build's own configuration, whichever it is.
list(TRANSFORM installed REPLACE "targets-[a-z]+\\.cmake$"
  "targets-CONFIG.cmake")
list(SORT installed)
set(expected
  bin/velmora.dll
  include/velmora.h
  lib/cmake/velmora/velmora-config-version.cmake
  lib/cmake/velmora/velmora-config.cmake
  lib/cmake/velmora/velmora-targets-CONFIG.cmake
  lib/cmake/velmora/velmora-targets.cmake
  lib/libvelmora.dll.a
  lib/velmora.def
  lib/velmora.lib
)
if(X64)
  set(expected
    include/velmora.h
    lib/cmake/velmora/velmora-config-version.cmake
    lib/cmake/velmora/velmora-config.cmake
    lib/cmake/velmora/velmora-x64-targets-CONFIG.cmake
    lib/cmake/velmora/velmora-x64-targets.cmake
    x64/bin/velmora.dll
    x64/lib/libvelmora.dll.a
    x64/lib/velmora.def
    x64/lib/velmora.lib)
endif()
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "A host's project that adds velmora installs:\n  "
    "${installed}\nnot:\n  ${expected}")
endif()
