# Run by each build after it has linked its shipped images
# (velmora_linked_pieces, ShippedImages.cmake): what each image holds of the
# toolchain, from the record that the linker wrote of it into its PDB, for
# each line "PATH<tab>PDB" of BUILD/linked-pieces/images.txt (PATH below the
# install prefix). Writes BUILD/linked-pieces/linked.txt, one line for each
# file (and archive member) of which an image took code, other than the
# project's own, sorted:
#   PATH<tab>PACKAGE<tab>VERSION<tab>FILE<tab>MEMBER
# with the Debian package that installed FILE and its version; MEMBER is the
# archive member, empty for an object file.
#   cmake -DBUILD= -DSOURCE= -DPDBUTIL= -P LinkedPieces.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LinkRecord.cmake)

file(STRINGS ${BUILD}/linked-pieces/images.txt images)
set(lines "")
foreach(image IN LISTS images)
  string(REPLACE "\t" ";" fields "${image}")
  list(GET fields 0 path)
  list(GET fields 1 pdb)
  velmora_linked_files(${pdb} ${PDBUTIL} "${SOURCE};${BUILD}" entries)
  velmora_linked_entry_files("${entries}" files)
  velmora_debian_owners("${files}" owner)
  foreach(entry IN LISTS entries)
    velmora_linked_entry("${entry}" file member)
    string(CONCAT line "${path}\t${owner_${file}_PACKAGE}\t"
      "${owner_${file}_VERSION}\t${file}\t${member}")
    list(APPEND lines "${line}")
  endforeach()
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE ${BUILD}/linked-pieces/linked.txt "${text}\n")
