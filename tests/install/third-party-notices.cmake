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
include(${CMAKE_CURRENT_LIST_DIR}/read-notices.cmake)

velmora_read_notices(${TREE})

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
    if(NOT "${package}|${image}|${name}" IN_LIST notices_listed)
      string(APPEND faults "\n  ${image} links in ${name} of ${package}, "
        "which the notices do not list for it")
    endif()
    if(NOT package IN_LIST notices_carried)
      string(APPEND faults "\n  ${image} links in ${name} of ${package}, "
        "whose copyright file the notices do not carry")
    endif()
  endforeach()
endforeach()
foreach(piece IN LISTS notices_unlicensed)
  string(APPEND faults "\n  the piece '${piece}' states no license")
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The third-party notices of ${TREE}:${faults}")
endif()
