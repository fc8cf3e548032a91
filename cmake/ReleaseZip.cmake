# CPack runs this after it has made the zip (CPACK_PACKAGE_FILES) from its
# staging folder, which ReleaseTree.cmake has signed, dated and summed. It makes
# the zip again from the same folder so that it is the same, byte for byte,
# for the same tree wherever it is made (velmora_zip_tree, ReleaseFiles.cmake):
# CPack adds the files in the order in which the file system lists them, and
# records their owner's user and group numbers, which differ between file
# systems and users. CPack then copies it out and writes its SHA-256 beside it
# (CPACK_PACKAGE_CHECKSUM), in sha256sum's form.
#
# Then it makes the release's symbols archive beside it, in the folder CPack
# writes its packages to: NAME-symbols.zip (NAME being the release zip's),
# one folder of that name, laid out as a symbol store (NAME.pdb/KEY/NAME.pdb
# for each shipped PE, SymbolStore.cmake): the build's install component
# "symbols", with a bill of materials of its own (velmora-symbols.spdx.json)
# and SHA256SUMS, dated as the release is, zipped the same way, and its
# SHA-256 beside it in the same form.
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)

cmake_path(GET CPACK_TEMPORARY_DIRECTORY PARENT_PATH staging)
cmake_path(GET CPACK_TEMPORARY_DIRECTORY FILENAME top)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  velmora_zip_tree(${staging} ${top} ${package})
  message(STATUS "Zipped ${top} again in a fixed order")
endforeach()

set(symbols ${top}-symbols)
set(tree ${staging}/${symbols})
file(REMOVE_RECURSE ${tree})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${CPACK_VELMORA_BUILD_DIR}
    --component symbols --prefix ${tree}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
velmora_release_time(${CPACK_VELMORA_SOURCE_DIR} time)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseSpdx.cmake)
velmora_release_spdx(${tree} ${symbols} ${CPACK_PACKAGE_VERSION} ${time}
  ${tree}/velmora-symbols.spdx.json SYMBOLS)
velmora_seal_tree(${tree} ${time})
set(zip ${CPACK_PACKAGE_DIRECTORY}/${symbols}.zip)
velmora_zip_tree(${staging} ${symbols} ${zip})
file(SHA256 ${zip} sum)
file(WRITE ${zip}.sha256 "${sum}  ${symbols}.zip\n")
message(STATUS "Made ${symbols}.zip, the release's symbols")
