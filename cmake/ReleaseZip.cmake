# CPack runs this after it has made the zip (CPACK_PACKAGE_FILES) from its
# staging folder, which ReleaseTree.cmake has signed, dated and summed. It makes
# the zip again from the same folder so that it is the same, byte for byte,
# for the same tree wherever it is made: CPack adds the files in the order in
# which the file system lists them, and records their owner's user and group
# numbers, which differ between file systems and users. Info-ZIP's zip takes
# the files in the order given here (sorted by name), with -X no owner and no
# extra times (only each file's time, which ReleaseTree.cmake fixed, in UTC)
# and with -D no folder entries. CPack then copies it out and writes its
# SHA-256 beside it (CPACK_PACKAGE_CHECKSUM), in sha256sum's form.
find_program(zip zip)
if(NOT zip)
  message(FATAL_ERROR "making the release zip needs Info-ZIP's zip, which is "
    "not on PATH: install it (Debian's package zip; scripts/setup does)")
endif()

cmake_path(GET CPACK_TEMPORARY_DIRECTORY PARENT_PATH staging)
cmake_path(GET CPACK_TEMPORARY_DIRECTORY FILENAME top)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${staging}
  ${staging}/${top}/*)
list(SORT files)
list(JOIN files "\n" names)
file(WRITE ${staging}/${top}.files "${names}\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${zip} -X -D -q -@ ${package}
    INPUT_FILE ${staging}/${top}.files WORKING_DIRECTORY ${staging}
    COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "Zipped ${top} again in a fixed order")
endforeach()
