# The release's bill of materials, an SPDX 2.3 document in JSON:
# velmora_release_spdx(TREE NAME VERSION TIME DOCUMENT [SYMBOLS]), included by
# ReleaseTree.cmake once the tree is signed and before SHA256SUMS is written
# (which then covers it), and by ReleaseZip.cmake for the symbols archive
# (SYMBOLS: its PDBs link nothing in, so no piece of the toolchain is named).
# It describes the release NAME (the package velmora
# VERSION, under the zlib license), every file of TREE but SHA256SUMS and
# DOCUMENT itself (each with its SHA-1, which SPDX asks for, and SHA-256), and
# each piece of the toolchain that a shipped PE links in, with its version and
# license as SPDX expressions: the same facts as the third-party notices
# (CPACK_VELMORA_THIRD_PARTY, made with them by ThirdPartyNotices.cmake). Each
# PE links in (STATIC_LINK) the pieces it holds. Its time is TIME, the
# release's, and its namespace is made from the files' checksums, so that the
# same tree gives the same document.

# text as a JSON string, quoted.
function(velmora_json_string text result)
  string(ASCII 8 backspace)
  string(ASCII 12 form_feed)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "${backspace}" "\\b" text "${text}")
  string(REPLACE "${form_feed}" "\\f" text "${text}")
  set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

# "KEY": "value" for each KEY VALUE pair, joined by commas; no value may hold
# a semicolon.
function(velmora_json_members result)
  list(LENGTH ARGN length)
  math(EXPR odd "${length} % 2")
  if(odd)
    message(FATAL_ERROR "velmora_json_members: a key without a value, or a "
      "value with a semicolon, in ${ARGN}")
  endif()
  set(members "")
  while(ARGN)
    list(POP_FRONT ARGN key value)
    velmora_json_string("${value}" quoted)
    list(APPEND members "\"${key}\": ${quoted}")
  endwhile()
  list(JOIN members ", " joined)
  set(${result} "${joined}" PARENT_SCOPE)
endfunction()

# Appends entry to the members of a JSON array in variable, a comma between
# two.
function(velmora_json_append variable entry)
  set(text "${${variable}}")
  if(NOT text STREQUAL "")
    string(APPEND text ",\n")
  endif()
  string(APPEND text "    ${entry}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Appends to variable the relationship TYPE of FROM to TO.
function(velmora_spdx_relationship variable from type to)
  set(text "${${variable}}")
  velmora_json_append(text "{\"spdxElementId\": \"${from}\", \"relationshipType\": \"${type}\", \"relatedSpdxElement\": \"${to}\"}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(velmora_release_spdx tree name version time document)
  include(${CPACK_VELMORA_THIRD_PARTY})
  cmake_path(GET document FILENAME document_name)

  # The files, and the verification code of the package that holds them.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  list(REMOVE_ITEM files SHA256SUMS ${document_name})
  list(SORT files)
  set(file_entries "")
  set(sha1s "")
  set(index 0)
  foreach(file IN LISTS files)
    math(EXPR index "${index} + 1")
    set(id_${file} SPDXRef-File-${index})
    file(SHA1 ${tree}/${file} sha1)
    file(SHA256 ${tree}/${file} sha256)
    list(APPEND sha1s ${sha1})
    velmora_json_members(members SPDXID SPDXRef-File-${index}
      fileName ./${file})
    string(CONCAT entry "{${members}, \"checksums\": ["
      "{\"algorithm\": \"SHA1\", \"checksumValue\": \"${sha1}\"}, "
      "{\"algorithm\": \"SHA256\", \"checksumValue\": \"${sha256}\"}]}")
    velmora_json_append(file_entries "${entry}")
  endforeach()
  list(SORT sha1s)
  list(JOIN sha1s "" joined)
  string(SHA1 verification "${joined}")

  set(package SPDXRef-Package-velmora)
  set(relationships "")
  velmora_spdx_relationship(relationships SPDXRef-DOCUMENT DESCRIBES ${package})
  foreach(file IN LISTS files)
    velmora_spdx_relationship(relationships ${package} CONTAINS ${id_${file}})
  endforeach()

  velmora_json_members(members SPDXID ${package} name velmora
    versionInfo ${version} packageFileName ${name}.zip
    supplier "Organization: the velmora authors" downloadLocation NOASSERTION
    licenseDeclared Zlib licenseConcluded Zlib
    copyrightText "${CPACK_VELMORA_COPYRIGHT}" primaryPackagePurpose ARCHIVE)
  set(package_entries "")
  set(license_entries "")
  string(CONCAT entry "{${members}, \"filesAnalyzed\": true, "
    "\"packageVerificationCode\": {"
    "\"packageVerificationCodeValue\": \"${verification}\", "
    "\"packageVerificationCodeExcludedFiles\": "
    "[\"./SHA256SUMS\", \"./${document_name}\"]}}")
  velmora_json_append(package_entries "${entry}")

  # Each piece of the toolchain, from each Debian package, and the PEs that
  # link it in.
  set(pieces ${VELMORA_PIECES})
  set(references ${VELMORA_LICENSE_REFERENCES})
  if("${ARGV5}" STREQUAL "SYMBOLS")
    set(pieces "")
    set(references "")
  endif()
  foreach(piece IN LISTS pieces)
    set(id SPDXRef-Package-${piece}-${VELMORA_PIECE_${piece}_PACKAGE})
    string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" id "${id}")
    # The package's URL for its package manager (purl): + and : are escaped.
    set(debian
      "${VELMORA_PIECE_${piece}_PACKAGE} ${VELMORA_PIECE_${piece}_VERSION}")
    string(REPLACE " " "@" purl "${debian}")
    string(REPLACE "+" "%2B" purl "${purl}")
    string(REPLACE ":" "%3A" purl "${purl}")
    velmora_json_members(members SPDXID ${id}
      name "${VELMORA_PIECE_${piece}_NAME}"
      versionInfo "${VELMORA_PIECE_${piece}_VERSION}"
      supplier "Organization: Debian" downloadLocation NOASSERTION
      licenseDeclared "${VELMORA_PIECE_${piece}_LICENSE}"
      licenseConcluded "${VELMORA_PIECE_${piece}_LICENSE}"
      copyrightText NOASSERTION
      description "${VELMORA_PIECE_${piece}_DESCRIPTION}"
      comment "linked in statically from the Debian package ${debian}, whose copyright file share/doc/velmora/THIRD-PARTY-NOTICES.txt carries"
      primaryPackagePurpose LIBRARY)
    string(CONCAT entry "{${members}, \"filesAnalyzed\": false, "
      "\"externalRefs\": [{\"referenceCategory\": \"PACKAGE-MANAGER\", "
      "\"referenceType\": \"purl\", "
      "\"referenceLocator\": \"pkg:deb/debian/${purl}\"}]}")
    velmora_json_append(package_entries "${entry}")
    foreach(image IN LISTS VELMORA_PIECE_${piece}_IMAGES)
      if(NOT DEFINED id_${image})
        message(FATAL_ERROR "${image}, which links in "
          "${VELMORA_PIECE_${piece}_NAME}, is not in ${tree}")
      endif()
      velmora_spdx_relationship(relationships ${id_${image}} STATIC_LINK ${id})
    endforeach()
  endforeach()

  foreach(reference IN LISTS references)
    string(REGEX REPLACE "^LicenseRef-" "" license_name ${reference})
    # The text goes to velmora_json_string alone: it may hold semicolons.
    velmora_json_members(members licenseId ${reference} name ${license_name})
    velmora_json_string("${VELMORA_LICENSE_${reference}}" text)
    velmora_json_append(license_entries
      "{${members}, \"extractedText\": ${text}}")
  endforeach()

  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${time})
  string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

  velmora_json_members(members spdxVersion SPDX-2.3 dataLicense CC0-1.0
    SPDXID SPDXRef-DOCUMENT name ${name}
    documentNamespace "https://spdx.org/spdxdocs/${name}-${verification}")
  file(WRITE ${document} "{
  ${members},
  \"creationInfo\": {\"created\": \"${created}\", \"creators\": [\"Organization: the velmora authors\", \"Tool: velmora-release\"]},
  \"packages\": [
${package_entries}
  ],
  \"files\": [
${file_entries}
  ],
  \"hasExtractedLicensingInfos\": [
${license_entries}
  ],
  \"relationships\": [
${relationships}
  ]
}
")
endfunction()
