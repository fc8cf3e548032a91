# An unpacked release, TREE: `sha256sum -c SHA256SUMS` in it verifies every
# other file, which it lists all. With CA, every PE of bin/ and x64/bin/
# carries a signature that `osslsigncode verify` accepts with that authority,
# and rejects once a byte in the middle of the file (its code) is changed;
# without, no PE carries a signature. With TSA_CA too, each signature carries
# an RFC 3161 timestamp, which osslsigncode shows and verifies with the
# timestamp authority's certificate TSA_CA.
#   cmake -DTREE= -DOSSLSIGNCODE= [-DCA= [-DTSA_CA=]] -P release-tree.cmake
execute_process(COMMAND sha256sum --check --strict SHA256SUMS
  WORKING_DIRECTORY ${TREE} RESULT_VARIABLE failed
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(SEND_ERROR "sha256sum -c SHA256SUMS failed in ${TREE}:\n${output}")
endif()
file(STRINGS ${TREE}/SHA256SUMS listed)
list(TRANSFORM listed REPLACE "^[0-9a-f]+  " "")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${TREE} ${TREE}/*)
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
if(NOT listed STREQUAL files)
  message(SEND_ERROR "SHA256SUMS lists ${listed}, not every other file of "
    "${TREE}: ${files}")
endif()

set(timestamp_authority "")
if(DEFINED TSA_CA)
  set(timestamp_authority -TSA-CAfile ${TSA_CA})
endif()
function(verify image result output)
  execute_process(
    COMMAND ${OSSLSIGNCODE} verify -CAfile ${CA} ${timestamp_authority}
      -in ${image}
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${failed} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()
set(scratch ${TREE}/../checked)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
file(GLOB images RELATIVE ${TREE} ${TREE}/bin/*.dll ${TREE}/bin/*.exe
  ${TREE}/x64/bin/*.dll ${TREE}/x64/bin/*.exe
  ${TREE}/share/velmora/nsis/Plugins/*/*.dll)
foreach(shipped x64/bin/velmora.dll x64/bin/velmora-host.exe
    share/velmora/nsis/Plugins/x86-unicode/VelmoraNsis.dll
    share/velmora/nsis/Plugins/amd64-unicode/VelmoraNsis.dll)
  list(FIND images ${shipped} found)
  if(found EQUAL -1)
    message(SEND_ERROR "${TREE} has no ${shipped}")
  endif()
endforeach()
foreach(file IN LISTS images)
  set(image ${TREE}/${file})
  if(NOT DEFINED CA)
    execute_process(
      COMMAND ${OSSLSIGNCODE} extract-signature -in ${image}
        -out ${scratch}/image.p7
      RESULT_VARIABLE unsigned OUTPUT_QUIET ERROR_QUIET)
    if(NOT unsigned)
      message(SEND_ERROR "${file} of the unsigned release is signed")
    endif()
    continue()
  endif()
  verify(${image} failed output)
  if(failed OR NOT output MATCHES "Signature verification: ok")
    message(SEND_ERROR "osslsigncode verify rejects ${file}:\n${output}")
  endif()
  # osslsigncode verify succeeds with a timestamp that it cannot verify, or
  # with none: its lines say which.
  if(DEFINED TSA_CA AND NOT (output MATCHES "\n[ \t]*Timestamp time: " AND
      output MATCHES "\nTimestamp Server Signature verification: ok\n"))
    message(SEND_ERROR "${file} carries no timestamp that osslsigncode "
      "verifies with ${TSA_CA}:\n${output}")
  endif()

  file(SIZE ${image} size)
  math(EXPR middle "${size} / 2")
  file(READ ${image} byte OFFSET ${middle} LIMIT 1 HEX)
  if(byte STREQUAL "41")
    file(WRITE ${scratch}/byte "B")
  else()
    file(WRITE ${scratch}/byte "A")
  endif()
  cmake_path(GET image FILENAME name)
  set(changed ${scratch}/${name})
  file(COPY_FILE ${image} ${changed})
  execute_process(
    COMMAND dd if=${scratch}/byte of=${changed} bs=1 seek=${middle}
      conv=notrunc status=none
    COMMAND_ERROR_IS_FATAL ANY)
  verify(${changed} failed output)
  if(NOT failed)
    message(SEND_ERROR "osslsigncode verify accepts ${file} with byte "
      "${middle} changed:\n${output}")
  endif()
endforeach()
