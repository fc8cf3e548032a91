# The CMake package of an installed velmora, which is under the zlib license
# (SPDX: Zlib; LICENSE in its sources, share/doc/velmora/LICENSE in its
# release), copyright the velmora authors: find_package(velmora) gives the
# imported target velmora::velmora (velmora.dll, its import library and the
# include folder of velmora.h) of the project's own architecture, by its
# pointer size: the 32-bit DLL of bin/ (velmora-targets.cmake) or the 64-bit
# one of x64/bin/ (velmora-x64-targets.cmake). A tree without the DLL of that
# architecture is no package for the project: find_package says so. With it
# comes velmora_cpack_nsis (below), for installers made by CPack's NSIS
# generator.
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

# velmora_cpack_nsis(PROGRAM <path as installed> [PER_USER]): the installer
# that CPack's NSIS generator makes registers PROGRAM (a path below the
# install prefix, as install(... DESTINATION) names it: bin/pavex.exe)
# through velmora, and its uninstaller removes that registration; machine-wide
# (under HKEY_LOCAL_MACHINE, by the elevated installer that CPack's template
# asks for) or, with PER_USER, for the current user (under HKEY_CURRENT_USER,
# by an installer that asks for no elevation). Called once, after the
# project's own CPACK_* settings and before include(CPack), in the same
# CMakeLists.txt. It makes, in velmora-cpack-nsis/ of the current build
# folder:
#   NSIS.template.in      the template that CPack would use (the project's
#                         own, found on CPACK_MODULE_PATH or CMAKE_MODULE_PATH,
#                         else that of the CMake that runs), made Unicode
#                         ("Unicode true" first, after its byte-order mark),
#                         with velmora.nsh of this package's release included
#                         after its @CPACK_NSIS_DEFINES@ line: after the
#                         installer's target is set (by a Target line of the
#                         project's template), from which velmora.nsh takes
#                         its plug-in (x86-unicode or amd64-unicode), and
#                         where CPack's component mode, which replaces
#                         CPACK_NSIS_DEFINES, leaves it; with PER_USER,
#                         "RequestExecutionLevel user" after it. Its folder
#                         goes first on the module path that CPack searches.
#   staged-program.cmake  a CPACK_PRE_BUILD_SCRIPTS entry: before makensis
#                         runs, CPack's staged install must hold PROGRAM
# and appends the register and unregister commands to
# CPACK_NSIS_EXTRA_INSTALL_COMMANDS and CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS,
# escaped as CPackConfig.cmake needs them with CPACK_VERBATIM_VARIABLES as it
# is set. At the end of the directory it reads CPackConfig.cmake back, as cpack
# will, and stops when what it set did not get there.
function(velmora_cpack_nsis)
  if(CMAKE_VERSION VERSION_LESS 3.19)
    message(FATAL_ERROR "This is CMake ${CMAKE_VERSION}, and "
      "velmora_cpack_nsis needs 3.19 or later (for cmake_language(DEFER) and "
      "CPACK_PRE_BUILD_SCRIPTS): configure the project with a newer CMake")
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg PER_USER PROGRAM "")
  if(DEFINED arg_UNPARSED_ARGUMENTS OR NOT DEFINED arg_PROGRAM)
    message(FATAL_ERROR "velmora_cpack_nsis(${ARGV}): it takes "
      "PROGRAM <path as installed> [PER_USER], e.g. "
      "velmora_cpack_nsis(PROGRAM bin/pavex.exe)")
  endif()
  set(program ${arg_PROGRAM})
  if(CPack_CMake_INCLUDED)
    message(FATAL_ERROR "velmora_cpack_nsis(PROGRAM ${program}) comes after "
      "include(CPack), which has written CPackConfig.cmake already: call it "
      "before include(CPack)")
  endif()
  if(NOT program MATCHES "^[^/\\\\\"$`:]+(/[^/\\\\\"$`:]+)*$"
     OR program MATCHES "(^|/)\\.\\.?(/|$)")
    message(FATAL_ERROR "velmora_cpack_nsis: PROGRAM ${program} is no path "
      "below the install prefix: give it as install(... DESTINATION) names "
      "the program's folder, with its file name and forward slashes, e.g. "
      "bin/pavex.exe (no drive, no leading slash, no . or .., none of "
      "\\ \" $ `)")
  endif()
  if(NOT program MATCHES "kestrelix\\.exe|pavex\\.exe")
    message(FATAL_ERROR "velmora_cpack_nsis: PROGRAM ${program} holds "
      "neither \"kestrelix.exe\" nor \"pavex.exe\" (the names are matched "
      "with their letter case), so velmora would refuse to register it: "
      "velmora registers only programs of those names")
  endif()

  # The release's include, beside its plug-ins: lib/cmake/velmora/ is this
  # file's folder.
  get_filename_component(nsh
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../../share/velmora/nsis/velmora.nsh
    ABSOLUTE)
  if(NOT EXISTS ${nsh})
    message(FATAL_ERROR "velmora_cpack_nsis: the velmora of "
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR} has no ${nsh}, which the installer "
      "is built with: use the release zip unpacked (velmora built from its "
      "sources with add_subdirectory installs only the library)")
  endif()

  # The template that CPack would find: the first NSIS.template.in on its
  # module path, CPACK_MODULE_PATH when the project set it and
  # CMAKE_MODULE_PATH otherwise (CPack takes that one then), else the
  # CMake's own.
  set(made ${CMAKE_CURRENT_BINARY_DIR}/velmora-cpack-nsis)
  if(DEFINED CPACK_MODULE_PATH)
    set(module_path_variable CPACK_MODULE_PATH)
  else()
    set(module_path_variable CMAKE_MODULE_PATH)
  endif()
  set(template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
  foreach(folder IN LISTS ${module_path_variable})
    if(EXISTS ${folder}/NSIS.template.in AND NOT folder STREQUAL made)
      set(template ${folder}/NSIS.template.in)
      break()
    endif()
  endforeach()
  if(NOT EXISTS ${template})
    message(FATAL_ERROR "velmora_cpack_nsis: CMake ${CMAKE_VERSION} has no "
      "NSIS template at ${template}, from which the installer's is made: "
      "configure the project with a CMake whose CPack has the NSIS generator")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} text)
  string(FIND "${text}" "@CPACK_NSIS_DEFINES@" defines)
  if(defines EQUAL -1)
    message(FATAL_ERROR "velmora_cpack_nsis: the NSIS template ${template} "
      "has no @CPACK_NSIS_DEFINES@ line, after which velmora.nsh is "
      "included: add that line to it where CMake's own template has it, "
      "after the installer's attributes")
  endif()
  string(SUBSTRING "${text}" ${defines} -1 after)
  string(FIND "${after}" "\n" end)
  math(EXPR end "${defines} + ${end} + 1")
  string(SUBSTRING "${text}" 0 ${end} head)
  string(SUBSTRING "${text}" ${end} -1 tail)
  file(TO_NATIVE_PATH ${nsh} native_nsh)
  string(APPEND head "!include \"${native_nsh}\"\n")
  if(arg_PER_USER)
    string(APPEND head "RequestExecutionLevel user\n")
  endif()
  string(ASCII 239 187 191 bom)
  string(FIND "${head}" "${bom}" bom_at)
  if(bom_at EQUAL 0)
    string(SUBSTRING "${head}" 3 -1 head)
  else()
    set(bom "")
  endif()
  file(WRITE ${made}/NSIS.template.in "${bom}Unicode true\n${head}${tail}")
  set(${module_path_variable} ${made} ${${module_path_variable}} PARENT_SCOPE)

  # Before makensis runs: CPack's staged install, whole or (in component
  # mode) one component's, holds PROGRAM.
  file(CONFIGURE OUTPUT ${made}/staged-program.cmake @ONLY CONTENT [==[
# CPACK_PRE_BUILD_SCRIPTS entry of velmora_cpack_nsis: the NSIS installer
# registers $INSTDIR\@program@, which must be installed.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(found FALSE)
  foreach(part "" ${CPACK_COMPONENTS_ALL})
    if(EXISTS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${part}/@program@")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "velmora_cpack_nsis(PROGRAM @program@): the project "
      "does not install @program@ (CPack's staged install, "
      "${CPACK_TEMPORARY_INSTALL_DIRECTORY}, lacks it), so the installer "
      "would register a program that it does not install: give PROGRAM the "
      "path that install(TARGETS ...) or install(PROGRAMS ...) gives the "
      "program, its DESTINATION and file name")
  endif()
endif()
]==])

  # The commands as makensis is to see them, then as CPackConfig.cmake holds
  # them: without CPACK_VERBATIM_VARIABLES CPack writes each value into a
  # set("...") as it is, so \ $ and " are escaped here as CPack escapes them
  # with it.
  if(arg_PER_USER)
    set(root User)
  else()
    set(root "")
  endif()
  string(REPLACE "/" "\\" installed "$INSTDIR/${program}")
  set(command_INSTALL "\${VelmoraRegister${root}} \"${installed}\" $0")
  set(command_UNINSTALL "\${VelmoraUnregister${root}} \"${installed}\" $0")
  foreach(side INSTALL UNINSTALL)
    set(command "${command_${side}}")
    if(NOT CPACK_VERBATIM_VARIABLES)
      string(REGEX REPLACE "([\\\$\"])" "\\\\\\1" command "${command}")
    endif()
    set(variable CPACK_NSIS_EXTRA_${side}_COMMANDS)
    if("${${variable}}" STREQUAL "")
      set(${variable} "${command}" PARENT_SCOPE)
    else()
      set(${variable} "${${variable}}\n${command}" PARENT_SCOPE)
    endif()
  endforeach()
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_PRE_BUILD_SCRIPTS}
    ${made}/staged-program.cmake PARENT_SCOPE)

  cmake_language(EVAL CODE "cmake_language(DEFER CALL
    _velmora_cpack_nsis_check [[${made}]] [[${command_INSTALL}]]
    [[${command_UNINSTALL}]])")
endfunction()

# At the end of velmora_cpack_nsis's directory: CPackConfig.cmake, as cpack
# reads it, holds what the call set up, and makes NSIS installers.
function(_velmora_cpack_nsis_check made command_INSTALL command_UNINSTALL)
  if(NOT CPack_CMake_INCLUDED)
    message(FATAL_ERROR "velmora_cpack_nsis sets CPack's variables, which "
      "include(CPack) writes into CPackConfig.cmake, but this CMakeLists.txt "
      "(${CMAKE_CURRENT_SOURCE_DIR}) does not include(CPack) after it: add "
      "include(CPack) after the call")
  endif()
  # Only CPACK_* set() lines, the component properties left out.
  set(CPACK_PROPERTIES_FILE ${made}/no-properties)
  include(${CPACK_OUTPUT_CONFIG_FILE})
  if(NOT "NSIS" IN_LIST CPACK_GENERATOR)
    message(FATAL_ERROR "velmora_cpack_nsis sets up CPack's NSIS generator, "
      "but CPACK_GENERATOR is \"${CPACK_GENERATOR}\": add NSIS to it "
      "(list(APPEND CPACK_GENERATOR NSIS)), or leave it unset for a Windows "
      "project, whose CPack makes NSIS installers by default. (For an MSI "
      "package, CPack's WIX generator needs the WiX toolset: velmora's MSI "
      "custom actions come with velmora.wxi instead, see installers.md.)")
  endif()
  list(FIND CPACK_MODULE_PATH "${made}" made_at)
  if(NOT made_at EQUAL 0)
    message(FATAL_ERROR "velmora_cpack_nsis: CPack's module path "
      "(CPACK_MODULE_PATH) is \"${CPACK_MODULE_PATH}\", without the folder "
      "of velmora's template first (${made}), so CPack would make an "
      "installer without velmora: the project set CMAKE_MODULE_PATH or "
      "CPACK_MODULE_PATH again after velmora_cpack_nsis; call "
      "velmora_cpack_nsis after it, just before include(CPack)")
  endif()
  foreach(side INSTALL UNINSTALL)
    set(command "${command_${side}}")
    string(FIND "${CPACK_NSIS_EXTRA_${side}_COMMANDS}" "${command}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "velmora_cpack_nsis: CPACK_NSIS_EXTRA_${side}_"
        "COMMANDS, as CPackConfig.cmake gives it to cpack, lacks its "
        "command ${command}: the project set that variable again after "
        "velmora_cpack_nsis (append to it instead, or call velmora_cpack_nsis "
        "after it), or changed CPACK_VERBATIM_VARIABLES after the call "
        "(set it before)")
    endif()
  endforeach()
  if(NOT "${made}/staged-program.cmake" IN_LIST CPACK_PRE_BUILD_SCRIPTS)
    message(FATAL_ERROR "velmora_cpack_nsis: CPACK_PRE_BUILD_SCRIPTS, as "
      "CPackConfig.cmake gives it to cpack, lacks "
      "${made}/staged-program.cmake: the project set that variable again "
      "after velmora_cpack_nsis; append to it instead, or call "
      "velmora_cpack_nsis after it")
  endif()
endfunction()
