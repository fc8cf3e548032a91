# The bill of materials of an unpacked release, TREE/velmora.spdx.json, against
# the release itself: an SPDX 2.3 document (JSON) named after the release's
# folder that describes the package velmora VERSION under the zlib license,
# which contains every file of TREE but SHA256SUMS and the document itself,
# each once, with the SHA-1 and SHA-256 that the file has. Each PE links in
# (STATIC_LINK) exactly the pieces, at the versions, that the third-party
# notices list for it; each piece has a version and a license that is an SPDX
# expression, as Debian's python3-license-expression reads them (PYTHON),
# whose LicenseRef- identifiers the document gives the text of.
#   cmake -DTREE= -DVERSION= -DPYTHON= -P release-spdx.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/read-notices.cmake)

set(faults "")
macro(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    string(APPEND faults "\n  ${what} is '${actual}', not '${expected}'")
  endif()
endmacro()

file(READ ${TREE}/velmora.spdx.json document)
# The member KEY... of the INDEX-th element of the document's array ARRAY.
function(json_member result array index)
  string(JSON value GET "${document}" ${array} ${index} ${ARGN})
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

# The indices of the document's array KEY (a list, empty for no member).
function(json_indices key result)
  string(JSON length LENGTH "${document}" ${key})
  set(indices "")
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(index RANGE ${last})
      list(APPEND indices ${index})
    endforeach()
  endif()
  set(${result} "${indices}" PARENT_SCOPE)
endfunction()

cmake_path(GET TREE FILENAME name)
foreach(pair spdxVersion=SPDX-2.3 dataLicense=CC0-1.0 SPDXID=SPDXRef-DOCUMENT
    name=${name})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 expected)
  string(JSON actual GET "${document}" ${key})
  expect_equal("${key}" "${actual}" "${expected}")
endforeach()
string(JSON namespace GET "${document}" documentNamespace)
if(NOT namespace MATCHES "^https://")
  string(APPEND faults "\n  documentNamespace '${namespace}' is no URI")
endif()

# The files, as the tree holds them.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${TREE} ${TREE}/*)
list(REMOVE_ITEM files SHA256SUMS velmora.spdx.json)
list(SORT files)
json_indices(files entries)
set(described "")
foreach(entry IN LISTS entries)
  json_member(file files ${entry} fileName)
  json_member(id files ${entry} SPDXID)
  string(REGEX REPLACE "^\\./" "" file "${file}")
  if(file IN_LIST described)
    string(APPEND faults "\n  ${file} is described twice")
  endif()
  list(APPEND described "${file}")
  set(file_of_${id} "${file}")
  if(NOT EXISTS ${TREE}/${file})
    string(APPEND faults "\n  it describes ${file}, which the release lacks")
    continue()
  endif()
  string(JSON count LENGTH "${document}" files ${entry} checksums)
  set(checked "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    json_member(algorithm files ${entry} checksums ${index} algorithm)
    json_member(value files ${entry} checksums ${index} checksumValue)
    if(algorithm MATCHES "^SHA(1|256)$")
      file(${algorithm} ${TREE}/${file} sum)
      expect_equal("the ${algorithm} of ${file}" "${value}" "${sum}")
      list(APPEND checked ${algorithm})
    endif()
  endforeach()
  list(SORT checked)
  expect_equal("the checksums given for ${file}" "${checked}" "SHA1;SHA256")
endforeach()
list(SORT described)
foreach(file IN LISTS files)
  if(NOT file IN_LIST described)
    string(APPEND faults "\n  ${file} of the release is not described")
  endif()
endforeach()

# The packages: velmora, which the document describes and which contains each
# file, and the pieces that the PEs link in.
json_indices(packages packages)
foreach(package IN LISTS packages)
  json_member(id packages ${package} SPDXID)
  json_member(name_of_${id} packages ${package} name)
  json_member(version_of_${id} packages ${package} versionInfo)
  json_member(license_of_${id} packages ${package} licenseDeclared)
endforeach()
json_indices(relationships relationships)
set(contained "")
set(linked "")
set(pieces "")
foreach(relationship IN LISTS relationships)
  json_member(from relationships ${relationship} spdxElementId)
  json_member(type relationships ${relationship} relationshipType)
  json_member(to relationships ${relationship} relatedSpdxElement)
  if(type STREQUAL "DESCRIBES" AND from STREQUAL "SPDXRef-DOCUMENT")
    set(velmora ${to})
  elseif(type STREQUAL "CONTAINS")
    list(APPEND contained "${from}|${file_of_${to}}")
  elseif(type STREQUAL "STATIC_LINK")
    list(APPEND linked
      "${file_of_${from}}|${name_of_${to}}|${version_of_${to}}")
    list(APPEND pieces ${to})
  endif()
endforeach()
if(NOT DEFINED velmora)
  string(APPEND faults "\n  it describes no package")
else()
  expect_equal("the package it describes" "${name_of_${velmora}}" velmora)
  expect_equal("velmora's version" "${version_of_${velmora}}" "${VERSION}")
  expect_equal("velmora's license" "${license_of_${velmora}}" Zlib)
  foreach(file IN LISTS files)
    if(NOT "${velmora}|${file}" IN_LIST contained)
      string(APPEND faults "\n  velmora does not contain ${file}")
    endif()
  endforeach()
endif()

velmora_read_notices(${TREE})
list(SORT linked)
list(SORT notices_linked)
if(NOT linked STREQUAL notices_linked)
  list(JOIN linked "\n    " linked)
  list(JOIN notices_linked "\n    " notices_linked)
  string(APPEND faults "\n  its PEs link in (PE|piece|version):\n    "
    "${linked}\n  not what the notices list:\n    ${notices_linked}")
endif()

# Each piece's license, an SPDX expression whose LicenseRef- texts it holds.
json_indices(hasExtractedLicensingInfos extracted)
set(references "")
foreach(info IN LISTS extracted)
  json_member(reference hasExtractedLicensingInfos ${info} licenseId)
  json_member(text hasExtractedLicensingInfos ${info} extractedText)
  if(NOT text STREQUAL "")
    list(APPEND references ${reference})
  endif()
endforeach()
list(REMOVE_DUPLICATES pieces)
set(expressions "")
foreach(piece IN LISTS pieces)
  if(version_of_${piece} STREQUAL "")
    string(APPEND faults "\n  ${name_of_${piece}} has no version")
  endif()
  list(APPEND expressions "${license_of_${piece}}")
  string(REGEX MATCHALL "LicenseRef-[A-Za-z0-9.-]+" used
    "${license_of_${piece}}")
  foreach(reference IN LISTS used)
    if(NOT reference IN_LIST references)
      string(APPEND faults "\n  ${reference} (${name_of_${piece}}) has no "
        "text in hasExtractedLicensingInfos")
    endif()
  endforeach()
endforeach()
execute_process(
  COMMAND ${PYTHON} -c [[
import sys
from license_expression import get_spdx_licensing
licensing = get_spdx_licensing()
for expression in sys.argv[1:]:
    info = licensing.validate(expression, strict=True)
    unknown = [s for s in info.invalid_symbols
               if not str(s).startswith("LicenseRef-")]
    other = [e for e in info.errors if not e.startswith("Unknown license key")]
    if unknown or other:
        print(f"{expression}: {unknown} {other}")
]] ${expressions} Zlib
  OUTPUT_VARIABLE invalid COMMAND_ERROR_IS_FATAL ANY)
if(NOT invalid STREQUAL "")
  string(APPEND faults "\n  not SPDX expressions:\n${invalid}")
endif()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "${TREE}/velmora.spdx.json:${faults}")
endif()
