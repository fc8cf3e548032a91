# Builds velmora.dll and its import libraries a second time, from the same
# sources in a fresh folder, installs them, and compares them byte for byte
# with the install tree of the first build: they hold no link time and no
# build path (nor the sources' path), so the two are the same.
#   cmake -DSOURCE_DIR= -DFIRST_BUILD_DIR= -DFIRST_PREFIX= -DBUILD_DIR=
#         -DGENERATOR= -DTOOLCHAIN_FILE= -DBUILD_TYPE= -P reproducible-build.cmake
# Only the library is built: the target velmora makes the DLL and both import
# libraries, the component "library" installs them.
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target velmora
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component library
    --prefix ${BUILD_DIR}/prefix
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# A path as a regular expression that matches it literally.
function(literal_regex path result)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${path}")
  set(${result} "${escaped}" PARENT_SCOPE)
endfunction()
literal_regex(${SOURCE_DIR} source)
literal_regex(${FIRST_BUILD_DIR} first)
literal_regex(${BUILD_DIR} second)

foreach(file bin/velmora.dll bin/velmora.dll.debug lib/libvelmora.dll.a
             lib/velmora.lib)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files
      ${FIRST_PREFIX}/${file} ${BUILD_DIR}/prefix/${file}
    RESULT_VARIABLE differ)
  if(differ)
    message(SEND_ERROR "${file} differs between the build in "
      "${FIRST_BUILD_DIR} and the one in ${BUILD_DIR}")
  endif()
  file(STRINGS ${BUILD_DIR}/prefix/${file} paths
    REGEX "${source}|${first}|${second}")
  if(paths)
    list(JOIN paths "\n  " paths)
    message(SEND_ERROR "${file} names where it was built:\n  ${paths}")
  endif()
endforeach()
