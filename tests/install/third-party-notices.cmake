# The release's third-party notices (TREE/share/doc/velmora/
# THIRD-PARTY-NOTICES.txt) name exactly what of the toolchain each shipped
# image links in. The images are the PEs of the install tree TREE, as the
# release ships them (bin/, x64/bin/, the NSIS plug-ins); what each links in
# is what the linker says it took code from, in the record it wrote into the
# image's PDB in the build that made it (BUILD or X64_BUILD, whose
# linked-pieces/images.txt names each image's PDB), read with PDBUTIL; each
# file's Debian package and version are dpkg's. For each image, package and
# file (or archive member, for a piece that is a part of an archive) the
# notices list, under a piece with a license, that package with that version,
# the image and the file, and they carry the package's copyright file; and
# they list nothing for an image that it does not link in.
#   cmake -DTREE= -DBUILD= -DX64_BUILD= -DSOURCE= -DPDBUTIL=
#         -P third-party-notices.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/LinkRecord.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/read-notices.cmake)

velmora_read_notices(${TREE})

file(GLOB images RELATIVE ${TREE} ${TREE}/bin/*.dll ${TREE}/bin/*.exe
  ${TREE}/x64/bin/*.dll ${TREE}/x64/bin/*.exe
  ${TREE}/share/velmora/nsis/Plugins/*/*.dll)
if(images STREQUAL "")
  message(FATAL_ERROR "${TREE} holds no PE")
endif()
set(faults "")
set(linked_entries "")
foreach(image IN LISTS images)
  set(pdb "")
  foreach(build IN ITEMS ${BUILD} ${X64_BUILD})
    file(STRINGS ${build}/linked-pieces/images.txt lines)
    foreach(line IN LISTS lines)
      string(REPLACE "\t" ";" fields "${line}")
      list(GET fields 0 path)
      if(path STREQUAL image)
        list(GET fields 1 pdb)
        set(own "${SOURCE};${build}")
      endif()
    endforeach()
  endforeach()
  if(pdb STREQUAL "")
    string(APPEND faults "\n  ${image}: no build names its PDB "
      "(linked-pieces/images.txt), so what it links in is not on record")
    continue()
  endif()
  velmora_linked_files(${pdb} ${PDBUTIL} "${own}" entries)
  if(entries STREQUAL "")
    string(APPEND faults "\n  ${image}: its PDB shows nothing of the toolchain")
  endif()
  velmora_linked_entry_files("${entries}" files)
  velmora_debian_owners("${files}" owner)
  foreach(entry IN LISTS entries)
    velmora_linked_entry("${entry}" file member)
    cmake_path(GET file FILENAME name)
    set(member_name "${name}(${member})")
    set(package "${owner_${file}_PACKAGE} ${owner_${file}_VERSION}")
    list(APPEND linked_entries "${package}|${image}|${name}"
      "${package}|${image}|${member_name}")
    if(NOT "${package}|${image}|${name}" IN_LIST notices_listed AND
       NOT "${package}|${image}|${member_name}" IN_LIST notices_listed)
      string(APPEND faults "\n  ${image} links in ${member_name} of "
        "${package}, which the notices do not list for it")
    endif()
    if(NOT package IN_LIST notices_carried)
      string(APPEND faults "\n  ${image} links in ${name} of ${package}, "
        "whose copyright file the notices do not carry")
    endif()
  endforeach()
endforeach()
foreach(listed IN LISTS notices_listed)
  if(NOT listed IN_LIST linked_entries)
    string(REPLACE "|" ";" fields "${listed}")
    list(GET fields 1 image)
    list(GET fields 2 name)
    string(APPEND faults "\n  the notices list ${name} for ${image}, which "
      "does not link it in")
  endif()
endforeach()
foreach(piece IN LISTS notices_unlicensed)
  string(APPEND faults "\n  the piece '${piece}' states no license")
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The third-party notices of ${TREE}:${faults}")
endif()
