# The release zip, made by CPack as the release workflow makes it, is named
# velmora-<version>-win32.zip and holds the install tree, file for file, in
# one top folder of the same name.
#   cmake -DCPACK= -DCPACK_CONFIG= -DPACKAGE_DIR= -DPREFIX= -DVERSION=
#         -P release-zip.cmake
file(REMOVE_RECURSE ${PACKAGE_DIR})
execute_process(
  COMMAND ${CPACK} --config ${CPACK_CONFIG} -B ${PACKAGE_DIR}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(name velmora-${VERSION}-win32)
if(NOT EXISTS ${PACKAGE_DIR}/${name}.zip)
  file(GLOB made RELATIVE ${PACKAGE_DIR} ${PACKAGE_DIR}/*.zip)
  message(FATAL_ERROR "no ${name}.zip in ${PACKAGE_DIR}; made: ${made}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar tf ${PACKAGE_DIR}/${name}.zip
  OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
list(FILTER listed EXCLUDE REGEX "/$")
list(SORT listed)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}
  ${PREFIX}/*)
list(TRANSFORM installed PREPEND ${name}/)
list(SORT installed)
if(NOT listed STREQUAL installed)
  list(JOIN listed "\n  " listed)
  list(JOIN installed "\n  " installed)
  message(FATAL_ERROR
    "${name}.zip holds:\n  ${listed}\nthe install tree:\n  ${installed}")
endif()
