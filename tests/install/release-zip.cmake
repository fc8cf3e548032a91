# The release zip, made by CPack as the release workflow makes it, is named
# velmora-<version>-win32.zip and holds the install tree, file for file,
# SHA256SUMS and velmora.spdx.json, in one top folder of the same name, in the
# order of the bytes of their names, as unzip -Z1 lists them; the zip's .sha256 beside it verifies
# with `sha256sum -c`. Unless SIGNED, CPack says that the release is not
# signed; if SIGNED, that it signed each PE. With SIGNING_FAILS (the password
# in the environment is not the certificate's), CPack fails, saying that
# osslsigncode could not sign; with TIMESTAMP_FAILS (the timestamp server
# that VELMORA_SIGNING_TIMESTAMP_URL names does not answer), it fails saying
# that that server gave no timestamp, and makes no zip. Signed or failed, no
# signing-password folder is left in CPack's staging folder
# (PACKAGE_DIR/_CPack_Packages), and no file there holds
# VELMORA_SIGNING_PASSWORD. The staging folder (and, when CPack was to fail,
# the whole PACKAGE_DIR) is removed when all of this holds, and kept to show
# what does not.
#   cmake -DCPACK= -DCPACK_CONFIG= -DPACKAGE_DIR= -DPREFIX= -DVERSION= -DUNZIP=
#         [-DSIGNED=ON | -DSIGNING_FAILS=ON | -DTIMESTAMP_FAILS=ON]
#         -P release-zip.cmake
file(REMOVE_RECURSE ${PACKAGE_DIR})
execute_process(
  COMMAND ${CPACK} --config ${CPACK_CONFIG} -B ${PACKAGE_DIR}
  OUTPUT_VARIABLE packed ERROR_VARIABLE packed RESULT_VARIABLE failed)

if(SIGNED OR SIGNING_FAILS OR TIMESTAMP_FAILS)
  set(staging ${PACKAGE_DIR}/_CPack_Packages)
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${staging}/*)
  list(FILTER left INCLUDE REGEX "/signing-password(/|$)")
  if(left)
    set(faults_found ON)
    message(SEND_ERROR "the signing password's folder is left: ${left}")
  endif()
  execute_process(
    COMMAND grep -r -l -F -e "$ENV{VELMORA_SIGNING_PASSWORD}" ${staging}
    RESULT_VARIABLE unmatched OUTPUT_VARIABLE holding)
  if(NOT unmatched EQUAL 1)
    set(faults_found ON)
    message(SEND_ERROR "the signing password is left in ${staging}:\n"
      "${holding}")
  endif()
endif()

if(SIGNING_FAILS OR TIMESTAMP_FAILS)
  if(SIGNING_FAILS)
    set(said "osslsigncode could not sign")
  else()
    set(said "The timestamp server $ENV{VELMORA_SIGNING_TIMESTAMP_URL} "
      "(VELMORA_SIGNING_TIMESTAMP_URL) did not answer with a timestamp")
    string(CONCAT said ${said})
  endif()
  # CPack's message wraps its lines; its words are compared.
  string(REGEX REPLACE "[ \n]+" " " words "${packed}")
  string(FIND "${words}" "${said}" found)
  if(NOT failed OR found EQUAL -1)
    message(FATAL_ERROR "cpack did not fail saying '${said}':\n${packed}")
  endif()
  file(GLOB made ${PACKAGE_DIR}/*.zip)
  if(made)
    message(FATAL_ERROR "cpack failed, but made ${made}")
  endif()
  if(NOT faults_found)
    file(REMOVE_RECURSE ${PACKAGE_DIR})
  endif()
  return()
endif()
if(failed)
  message(FATAL_ERROR "cpack failed:\n${packed}")
endif()
set(name velmora-${VERSION}-win32)
if(NOT EXISTS ${PACKAGE_DIR}/${name}.zip)
  file(GLOB made RELATIVE ${PACKAGE_DIR} ${PACKAGE_DIR}/*.zip)
  message(FATAL_ERROR "no ${name}.zip in ${PACKAGE_DIR}; made: ${made}")
endif()

execute_process(
  COMMAND ${UNZIP} -Z1 ${PACKAGE_DIR}/${name}.zip
  OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}
  ${PREFIX}/*)
list(APPEND installed SHA256SUMS velmora.spdx.json)
list(TRANSFORM installed PREPEND ${name}/)
# list(SORT) compares the names byte for byte, whatever the locale.
list(SORT installed)
if(NOT listed STREQUAL installed)
  list(JOIN listed "\n  " listed)
  list(JOIN installed "\n  " installed)
  message(FATAL_ERROR "${name}.zip holds:\n  ${listed}\n"
    "not the install tree and SHA256SUMS in this order:\n  ${installed}")
endif()

execute_process(COMMAND sha256sum --check --strict ${name}.zip.sha256
  WORKING_DIRECTORY ${PACKAGE_DIR} RESULT_VARIABLE failed
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  set(faults_found ON)
  message(SEND_ERROR "sha256sum -c ${name}.zip.sha256 failed:\n${output}")
endif()

if(SIGNED)
  set(said "Signed bin/velmora.dll with ")
else()
  set(said "VELMORA_SIGNING_CERT is not set: the release is not signed")
endif()
string(FIND "${packed}" "${said}" found)
if(found EQUAL -1)
  set(faults_found ON)
  message(SEND_ERROR "cpack did not say '${said}':\n${packed}")
endif()

if(NOT faults_found)
  file(REMOVE_RECURSE ${PACKAGE_DIR}/_CPack_Packages)
endif()
