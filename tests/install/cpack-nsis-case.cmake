# One case of the project cpack-nsis/ (its CASE), configured in BUILD, made
# afresh, against the package of the release RELEASE with the toolchain
# file TOOLCHAIN, installing the program PAVEX, then packed by cpack -G NSIS
# as its developer packs it:
#   CONFIGURE_FAILS=TEXT  the configure must fail, saying TEXT
#   CPACK_FAILS=TEXT      cpack must fail, saying TEXT, and make no installer
# and otherwise both succeed, and the script that CPack gave makensis holds
# what velmora_cpack_nsis set up, after what the project itself set (case
# kept, kept-verbatim), from the project's own template (own-template) or
# CPack's component mode (components). With LIBRARY_ONLY the package is a
# copy of the release without share/velmora. Messages are compared with
# their lines joined, as CMake wraps them.
#   cmake -DSOURCE= -DBUILD= -DRELEASE= -DTOOLCHAIN= -DPAVEX= -DCASE=
#         [-DPROGRAM=] [-DLIBRARY_ONLY=ON] [-DCONFIGURE_FAILS= | -DCPACK_FAILS=]
#         -P cpack-nsis-case.cmake
file(REMOVE_RECURSE ${BUILD})
set(package ${RELEASE}/lib/cmake/velmora)
if(LIBRARY_ONLY)
  file(COPY ${RELEASE}/ DESTINATION ${BUILD}/library-only
    REGEX "/share/velmora$" EXCLUDE)
  set(package ${BUILD}/library-only/lib/cmake/velmora)
endif()
set(arguments -DCASE=${CASE} -DPAVEX=${PAVEX})
if(DEFINED PROGRAM)
  list(APPEND arguments -DPROGRAM=${PROGRAM})
endif()

# Runs a command in BUILD: its exit code, and its output with CMake's line
# wrapping undone.
function(run result_variable output_variable)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${BUILD}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " joined "${output}")
  set(${result_variable} ${result} PARENT_SCOPE)
  set(${output_variable} "${joined}" PARENT_SCOPE)
endfunction()

function(expect_said output text)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: the output does not say\n  ${text}\n"
      "It is:\n${output}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${BUILD})
run(result output ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD}
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dvelmora_DIR=${package} ${arguments})
if(DEFINED CONFIGURE_FAILS)
  if(result EQUAL 0)
    message(FATAL_ERROR "${CASE}: the configure succeeded:\n${output}")
  endif()
  expect_said("${output}" "${CONFIGURE_FAILS}")
  return()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CASE}: the configure failed:\n${output}")
endif()

run(result output ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake
  -G NSIS -B ${BUILD})
file(GLOB installers ${BUILD}/*.exe)
if(DEFINED CPACK_FAILS)
  if(result EQUAL 0 OR installers)
    message(FATAL_ERROR "${CASE}: cpack made ${installers}:\n${output}")
  endif()
  expect_said("${output}" "${CPACK_FAILS}")
  return()
endif()
if(NOT result EQUAL 0 OR NOT installers)
  message(FATAL_ERROR "${CASE}: cpack failed:\n${output}")
endif()

# The script, in the order the template gives it: Unicode first (after the
# byte-order mark), the include of the release's velmora.nsh, the
# registration at the end of the installer's section and the removal in the
# uninstaller's.
file(GLOB script ${BUILD}/_CPack_Packages/*/NSIS/project.nsi)
file(READ ${script} text)
get_filename_component(nsh ${RELEASE}/share/velmora/nsis/velmora.nsh ABSOLUTE)
string(ASCII 239 187 191 bom)
set(expected "${bom}Unicode true\n")
if(CASE STREQUAL "own-template")
  string(APPEND expected "Target amd64-unicode\n; the project's own template\n")
endif()
string(FIND "${text}" "${expected}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "${CASE}: ${script} does not begin with\n${expected}")
endif()
set(installed [[${VelmoraRegister} "$INSTDIR\bin\pavex.exe" $0]])
set(removed [[${VelmoraUnregister} "$INSTDIR\bin\pavex.exe" $0]])
set(in_order "!include \"${nsh}\"" "Section \"-Core installation\"")
if(CASE MATCHES "^kept")
  list(APPEND in_order [[DetailPrint "installed with ${NSIS_VERSION}"]])
endif()
list(APPEND in_order "${installed}" "SectionEnd" "Section \"Uninstall\"")
if(CASE MATCHES "^kept")
  list(APPEND in_order [[DetailPrint "removed with ${NSIS_VERSION}"]])
endif()
list(APPEND in_order "${removed}" "SectionEnd")
set(rest "${text}")
foreach(line IN LISTS in_order)
  string(FIND "${rest}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: ${script} lacks, where it belongs, the "
      "line\n  ${line}")
  endif()
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(LENGTH "${line}" length)
  math(EXPR past "${length} + 1")
  string(SUBSTRING "${rest}" ${past} -1 rest)
endforeach()

# What the project set itself is kept: its pre-build script ran, and its
# folder follows velmora's on CPack's module path.
if(CASE MATCHES "^kept")
  if(NOT EXISTS ${BUILD}/_CPack_Packages/win32/NSIS/kept-pre-build.txt)
    message(FATAL_ERROR "${CASE}: the project's pre-build script did not run")
  endif()
  set(CPACK_PROPERTIES_FILE ${BUILD}/no-properties)
  include(${BUILD}/CPackConfig.cmake)
  set(module_path ${BUILD}/velmora-cpack-nsis ${BUILD}/modules)
  if(NOT CPACK_MODULE_PATH STREQUAL module_path)
    message(FATAL_ERROR "${CASE}: CPack's module path is "
      "${CPACK_MODULE_PATH}, not ${module_path}")
  endif()
endif()
