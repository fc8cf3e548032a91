# Builds what the release ships a second time, from a copy of the sources in
# another folder, into a fresh build folder, installs it, and compares it byte
# for byte with the install tree of the first build: no file holds a link time
# or a build path (nor the sources' path), so the two are the same, as two
# clones of the sources in two folders build the same release. Then makes the
# release zip from the second build, unsigned and signed (with the certificate
# that VELMORA_SIGNING_CERT names, as for the first build's signed zip), and
# compares each with the first build's: the same files, signed with the same
# certificate at the same time (the commit's), in the same order, with the
# same times and permissions; the symbols archive beside each zip too. The
# copy and the second build are removed when the two agree, and kept to show
# where they differ.
#   cmake -DSOURCE_DIR= -DFIRST_BUILD_DIR= -DFIRST_PREFIX= -DFIRST_ZIP=
#         -DFIRST_SIGNED_ZIP= -DSOURCE_COPY= -DBUILD_DIR= -DGENERATOR=
#         -DTOOLCHAIN_FILE= -DBUILD_TYPE= -P reproducible-build.cmake
# The copy leaves out the build folder and the Git metadata; the Inno Setup
# compiler that scripts/setup installed into the sources (the tests'
# configure looks for it there) is linked, not copied.
# Only what the tree ships is built: the targets named after the PEs in the
# first tree's bin/ and its NSIS plug-in (velmora makes the DLL and both
# import libraries), and the 64-bit build (velmora-x64), whose DLL is in
# x64/bin/ with its velmora-host.exe and whose NSIS plug-in is the
# amd64-unicode one; and the third-party notices of what they link in
# (velmora_linked_pieces).
file(REMOVE_RECURSE ${SOURCE_COPY} ${BUILD_DIR})
set(compiler tools/innosetup/node_modules)
file(GLOB top LIST_DIRECTORIES true ${SOURCE_DIR}/* ${SOURCE_DIR}/.*)
list(FILTER top EXCLUDE REGEX "/(build|\\.git)$")
file(COPY ${top} DESTINATION ${SOURCE_COPY}
  REGEX "/${compiler}$" EXCLUDE)
if(EXISTS ${SOURCE_DIR}/${compiler})
  file(CREATE_LINK ${SOURCE_DIR}/${compiler} ${SOURCE_COPY}/${compiler}
    SYMBOLIC)
endif()
string(REPLACE ${SOURCE_DIR} ${SOURCE_COPY} toolchain ${TOOLCHAIN_FILE})
# Another builder's environment, with a LIBRARY_PATH of its own, which the
# compiler driver would hand to the linker.
file(MAKE_DIRECTORY ${BUILD_DIR}/libraries)
set(ENV{LIBRARY_PATH} ${BUILD_DIR}/libraries)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_COPY} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB targets LIST_DIRECTORIES false ${FIRST_PREFIX}/bin/*.dll
  ${FIRST_PREFIX}/bin/*.exe ${FIRST_PREFIX}/share/velmora/nsis/Plugins/*/*.dll)
list(TRANSFORM targets REPLACE "^.*/" "")
list(TRANSFORM targets REPLACE "\\.(dll|exe)$" "")
list(APPEND targets velmora-x64 velmora_linked_pieces)
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${targets}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${BUILD_DIR}/prefix
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# A path as a regular expression that matches it literally.
function(literal_regex path result)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${path}")
  set(${result} "${escaped}" PARENT_SCOPE)
endfunction()
literal_regex(${SOURCE_DIR} source)
literal_regex(${SOURCE_COPY} copy)
literal_regex(${FIRST_BUILD_DIR} first)
literal_regex(${BUILD_DIR} second)

# Each file below FOLDER of the second build that names a folder of either
# build or either copy of the sources, with the lines that name it.
function(check_no_build_paths folder)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${folder}/*)
  foreach(file IN LISTS files)
    file(STRINGS ${file} paths REGEX "${source}|${copy}|${first}|${second}")
    if(paths)
      list(JOIN paths "\n  " paths)
      set(faults_found ON PARENT_SCOPE)
      message(SEND_ERROR "${file} names where it was built:\n  ${paths}")
    endif()
  endforeach()
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FIRST_PREFIX}
  ${FIRST_PREFIX}/*)
foreach(file IN LISTS files)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files
      ${FIRST_PREFIX}/${file} ${BUILD_DIR}/prefix/${file}
    RESULT_VARIABLE differ)
  if(differ)
    set(faults_found ON)
    message(SEND_ERROR "${file} differs between the build in "
      "${FIRST_BUILD_DIR} and the one in ${BUILD_DIR}")
  endif()
endforeach()
check_no_build_paths(${BUILD_DIR}/prefix)

# The second build's zip, unsigned (without the signing variables) or signed,
# compared with the first build's.
function(compare_zip first_zip package_dir)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
      ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake
        -B ${package_dir}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cpack failed in ${BUILD_DIR}:\n${output}")
  endif()
  # The release zip, and the symbols archive beside it.
  cmake_path(GET first_zip PARENT_PATH first_dir)
  cmake_path(GET first_zip FILENAME name)
  string(REGEX REPLACE "\\.zip$" "-symbols.zip" symbols ${name})
  foreach(zip IN ITEMS ${name} ${symbols})
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E compare_files ${first_dir}/${zip}
        ${package_dir}/${zip}
      RESULT_VARIABLE differ)
    if(differ)
      set(faults_found ON PARENT_SCOPE)
      message(SEND_ERROR "${first_dir}/${zip} and ${package_dir}/${zip}, made "
        "by two builds of the same sources, differ")
    endif()
  endforeach()
endfunction()
compare_zip(${FIRST_ZIP} ${BUILD_DIR}/package
  --unset=VELMORA_SIGNING_CERT --unset=VELMORA_SIGNING_PASSWORD)
compare_zip(${FIRST_SIGNED_ZIP} ${BUILD_DIR}/signed-package)
# The PDBs, which are not in the install tree.
cmake_path(GET FIRST_ZIP FILENAME name)
string(REGEX REPLACE "\\.zip$" "-symbols.zip" symbols ${name})
file(ARCHIVE_EXTRACT INPUT ${BUILD_DIR}/package/${symbols}
  DESTINATION ${BUILD_DIR}/symbols)
check_no_build_paths(${BUILD_DIR}/symbols)

if(NOT faults_found)
  file(REMOVE_RECURSE ${SOURCE_COPY} ${BUILD_DIR})
endif()
