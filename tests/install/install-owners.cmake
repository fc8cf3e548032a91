# Every installed file has one owner: the install of the build BUILD, which
# includes that of its 64-bit part X64_BUILD, writes each path of the tree
# once. CMake's install records each file that an install step writes in the
# build's install_manifest.txt; a path recorded twice was written by two
# steps, and which of the two copies a tree ends with depends on file times.
# The 64-bit build installed alone (into DIR/x64) tells which paths are its
# own; the whole tree goes into DIR/tree.
#   cmake -DBUILD= -DX64_BUILD= -DDIR= -P install-owners.cmake
function(install_manifest build prefix result)
  file(REMOVE_RECURSE ${prefix})
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS ${build}/install_manifest.txt paths)
  string(LENGTH "${prefix}/" length)
  set(relative "")
  foreach(path IN LISTS paths)
    string(SUBSTRING "${path}" ${length} -1 path)
    list(APPEND relative "${path}")
  endforeach()
  set(${result} "${relative}" PARENT_SCOPE)
endfunction()

install_manifest(${X64_BUILD} ${DIR}/x64 x64_paths)
install_manifest(${BUILD} ${DIR}/tree paths)

set(once "")
set(faults "")
foreach(path IN LISTS paths)
  list(FIND once "${path}" seen)
  if(seen EQUAL -1)
    list(APPEND once "${path}")
    continue()
  endif()
  list(FIND x64_paths "${path}" x64)
  if(x64 EQUAL -1)
    string(APPEND faults "\n  ${path}: by two steps of ${BUILD}")
  else()
    string(APPEND faults
      "\n  ${path}: by ${BUILD} and by its 64-bit part, ${X64_BUILD}")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Installed twice, so that the tree holds whichever "
    "copy came last:${faults}")
endif()
