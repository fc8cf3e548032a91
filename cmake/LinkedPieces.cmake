# Run by each build after it has linked its shipped images
# (velmora_linked_pieces, ShippedImages.cmake): what each image holds of the
# toolchain, from the map that the linker wrote of it, BUILD/link-maps/PATH.map
# for each PATH (below the install prefix) that BUILD/link-maps/images.txt
# lists. Writes BUILD/link-maps/linked.txt, one line for each file of which an
# image took code, other than the project's own, sorted:
#   PATH<tab>PACKAGE<tab>VERSION<tab>FILE
# with the Debian package that installed FILE and its version.
#   cmake -DBUILD= -DSOURCE= -P LinkedPieces.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LinkMap.cmake)

file(STRINGS ${BUILD}/link-maps/images.txt images)
set(lines "")
foreach(image IN LISTS images)
  velmora_linked_files(${BUILD}/link-maps/${image}.map "${SOURCE};${BUILD}"
    files)
  velmora_debian_owners("${files}" owner)
  foreach(file IN LISTS files)
    list(APPEND lines
      "${image}\t${owner_${file}_PACKAGE}\t${owner_${file}_VERSION}\t${file}")
  endforeach()
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE ${BUILD}/link-maps/linked.txt "${text}\n")
