# CPack runs this after it has installed the release into its staging folder
# (CPACK_TEMPORARY_DIRECTORY) and before the zip is made (ReleaseZip.cmake).
#
# Every PE of the tree (bin/*.dll, bin/*.exe, the 64-bit ones of x64/bin/, and
# the NSIS plug-ins, share/velmora/nsis/Plugins/*/*.dll), stripped as the
# build made it, is signed with Authenticode when VELMORA_SIGNING_CERT names a
# PKCS#12 file: SHA-256, with every certificate the file holds (the signer's
# and its chain), its password read from VELMORA_SIGNING_PASSWORD through a
# file that only this user can read, never from a command line, and a
# timestamp from the RFC 3161 server that VELMORA_SIGNING_TIMESTAMP_URL names,
# when it is set: a server that gives none stops the release, saying so,
# rather than leave a signature without one. Without a certificate the release
# is made unsigned, and this says so.
#
# Then velmora.spdx.json, the release's bill of materials (SPDX 2.3, JSON;
# ReleaseSpdx.cmake), describes every file as it ships and what of the
# toolchain each PE links in; every file gets the release's time and fixed
# permissions (0644, folders 0755), and SHA256SUMS lists every other file (the
# bill of materials too) with its SHA-256, in sha256sum's form, so that
# `sha256sum -c SHA256SUMS` checks an unpacked release (velmora_seal_tree,
# ReleaseFiles.cmake). The release's time is SOURCE_DATE_EPOCH when it is set,
# else the time of the sources' last commit; it is also the signing time that
# the signatures carry, so that two builds of one commit, signed with the same
# certificate and no timestamp server, give the same bytes. A variable set to
# nothing counts as not set.
set(tree ${CPACK_TEMPORARY_DIRECTORY})

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)
velmora_release_time(${CPACK_VELMORA_SOURCE_DIR} time)

file(GLOB images LIST_DIRECTORIES false RELATIVE ${tree}
  ${tree}/bin/*.dll ${tree}/bin/*.exe ${tree}/x64/bin/*.dll ${tree}/x64/bin/*.exe
  ${tree}/share/velmora/nsis/Plugins/*/*.dll)
if(NOT "$ENV{VELMORA_SIGNING_CERT}" STREQUAL "")
  set(certificate $ENV{VELMORA_SIGNING_CERT})
  if(NOT EXISTS ${certificate})
    message(FATAL_ERROR "VELMORA_SIGNING_CERT names ${certificate}, which "
      "does not exist: set it to the PKCS#12 file (.p12, .pfx) of the "
      "code-signing certificate, or unset it for an unsigned release")
  endif()
  find_program(osslsigncode osslsigncode)
  if(NOT osslsigncode)
    message(FATAL_ERROR "signing needs osslsigncode, which is not on PATH: "
      "install it (Debian's package osslsigncode; scripts/setup does)")
  endif()
  set(options -pkcs12 ${certificate} -h sha256 -time ${time})
  set(timestamp_url "$ENV{VELMORA_SIGNING_TIMESTAMP_URL}")
  set(timestamp "")
  if(NOT timestamp_url STREQUAL "")
    set(timestamp -ts ${timestamp_url})
  endif()
  # The password goes to osslsigncode in a file of a folder that only this
  # user may enter, removed as soon as the signing is done, failed or not.
  set(secret ${CPACK_TOPLEVEL_DIRECTORY}/signing-password)
  file(REMOVE_RECURSE ${secret})
  file(MAKE_DIRECTORY ${secret})
  file(CHMOD ${secret} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(NOT "$ENV{VELMORA_SIGNING_PASSWORD}" STREQUAL "")
    file(WRITE ${secret}/password "$ENV{VELMORA_SIGNING_PASSWORD}")
    file(CHMOD ${secret}/password PERMISSIONS OWNER_READ OWNER_WRITE)
    list(APPEND options -readpass ${secret}/password)
  endif()
  foreach(name IN LISTS images)
    set(image ${tree}/${name})
    execute_process(
      COMMAND ${osslsigncode} sign ${options} ${timestamp}
        -in ${image} -out ${image}.signed
      RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      file(REMOVE ${image}.signed)
      # Whether it signs without the timestamp tells which of the two failed:
      # the timestamp server, or the certificate and its password. No
      # signature without a timestamp is kept when one was asked for.
      set(untimed_failed TRUE)
      if(NOT timestamp_url STREQUAL "")
        execute_process(
          COMMAND ${osslsigncode} sign ${options}
            -in ${image} -out ${image}.untimed
          RESULT_VARIABLE untimed_failed OUTPUT_QUIET ERROR_QUIET)
        file(REMOVE ${image}.untimed)
      endif()
      file(REMOVE_RECURSE ${secret})
      if(NOT untimed_failed)
        message(FATAL_ERROR "The timestamp server ${timestamp_url} "
          "(VELMORA_SIGNING_TIMESTAMP_URL) did not answer with a timestamp "
          "for ${name}, so the release is not made: a signature without one "
          "stops being valid when the certificate expires. Check the URL and "
          "that this machine reaches it, or unset "
          "VELMORA_SIGNING_TIMESTAMP_URL for signatures without a timestamp. "
          "osslsigncode said:\n${output}")
      endif()
      message(FATAL_ERROR "osslsigncode could not sign ${image} with "
        "${certificate} (is VELMORA_SIGNING_PASSWORD its password?):\n"
        "${output}")
    endif()
    file(RENAME ${image}.signed ${image})
    message(STATUS "Signed ${name} with ${certificate}")
  endforeach()
  file(REMOVE_RECURSE ${secret})
else()
  message(NOTICE "VELMORA_SIGNING_CERT is not set: the release is not signed. "
    "To sign it, set VELMORA_SIGNING_CERT to a PKCS#12 file with a "
    "code-signing certificate and VELMORA_SIGNING_PASSWORD to its password.")
endif()

# The bill of materials, of the files as they ship (signed, if they are).
include(${CPACK_VELMORA_SOURCE_DIR}/cmake/ReleaseSpdx.cmake)
velmora_release_spdx(${tree} ${CPACK_PACKAGE_FILE_NAME} ${CPACK_PACKAGE_VERSION}
  ${time} ${tree}/velmora.spdx.json)

velmora_seal_tree(${tree} ${time})
