# The release's third-party notices (TREE/share/doc/velmora/
# THIRD-PARTY-NOTICES.txt) name everything of the toolchain that each shipped
# image links in. The images are the PEs of the install tree TREE, as the
# release ships them (bin/, x64/bin/, the NSIS plug-ins); what each links in
# is what the linker says it took code from, in the map it wrote of the image
# in the build that made it (BUILD or X64_BUILD, link-maps/PATH.map); each
# file's Debian package and version are dpkg's. For each image, package and
# file the notices list, under a piece with a license, that package with that
# version, the image and the file, and they carry the package's copyright
# file.
#   cmake -DTREE= -DBUILD= -DX64_BUILD= -DSOURCE= -P third-party-notices.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/LinkMap.cmake)

# What the notices say: the packages whose copyright file they carry, and
# "PACKAGE VERSION|IMAGE|FILE" for each file they list under a piece (and the
# pieces without a license).
file(READ ${TREE}/share/doc/velmora/THIRD-PARTY-NOTICES.txt text)
string(FIND "${text}" "\nCopyright files\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "The notices of ${TREE} carry no copyright files")
endif()
string(SUBSTRING "${text}" ${end} -1 copyrights)
string(REGEX MATCHALL "\n---- The copyright file of [^\n]*" headings
  "${copyrights}")
set(carried "")
foreach(heading IN LISTS headings)
  string(REPLACE "\n---- The copyright file of " "" packages "${heading}")
  string(REPLACE ", " ";" packages "${packages}")
  list(APPEND carried ${packages})
endforeach()
string(SUBSTRING "${text}" 0 ${end} pieces)
string(REPLACE "\n" ";" lines "${pieces}")
set(listed "")
set(unlicensed "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]")
    set(piece "${line}")
    set(licensed FALSE)
  elseif(line MATCHES "^  License: [^ ]")
    set(licensed TRUE)
  elseif(line MATCHES "^  ([^ ]+ [^ ]+):$")
    set(package "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    ([^ :]+): (.+)$")
    set(image "${CMAKE_MATCH_1}")
    string(REPLACE ", " ";" names "${CMAKE_MATCH_2}")
    foreach(name IN LISTS names)
      list(APPEND listed "${package}|${image}|${name}")
    endforeach()
    if(NOT licensed)
      list(APPEND unlicensed "${piece}")
    endif()
  endif()
endforeach()

file(GLOB images RELATIVE ${TREE} ${TREE}/bin/*.dll ${TREE}/bin/*.exe
  ${TREE}/x64/bin/*.dll ${TREE}/x64/bin/*.exe
  ${TREE}/share/velmora/nsis/Plugins/*/*.dll)
if(images STREQUAL "")
  message(FATAL_ERROR "${TREE} holds no PE")
endif()
set(faults "")
foreach(image IN LISTS images)
  set(map "")
  foreach(build IN ITEMS ${BUILD} ${X64_BUILD})
    if(EXISTS ${build}/link-maps/${image}.map)
      set(map ${build}/link-maps/${image}.map)
      set(own "${SOURCE};${build}")
    endif()
  endforeach()
  if(map STREQUAL "")
    string(APPEND faults "\n  ${image}: the build kept no map of its link "
      "(link-maps/${image}.map), so what it links in is not on record")
    continue()
  endif()
  velmora_linked_files(${map} "${own}" files)
  if(files STREQUAL "")
    string(APPEND faults "\n  ${image}: its map shows nothing of the toolchain")
  endif()
  velmora_debian_owners("${files}" owner)
  foreach(file IN LISTS files)
    cmake_path(GET file FILENAME name)
    set(package "${owner_${file}_PACKAGE} ${owner_${file}_VERSION}")
    if(NOT "${package}|${image}|${name}" IN_LIST listed)
      string(APPEND faults "\n  ${image} links in ${name} of ${package}, "
        "which the notices do not list for it")
    endif()
    if(NOT package IN_LIST carried)
      string(APPEND faults "\n  ${image} links in ${name} of ${package}, "
        "whose copyright file the notices do not carry")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES unlicensed)
foreach(piece IN LISTS unlicensed)
  string(APPEND faults "\n  the piece '${piece}' states no license")
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The third-party notices of ${TREE}:${faults}")
endif()
