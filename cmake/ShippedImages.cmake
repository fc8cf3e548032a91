# The PEs that the release ships, and what they link in of the toolchain.
include(${CMAKE_CURRENT_LIST_DIR}/SplitDebug.cmake)

# velmora_shipped_image(TARGET PATH [COMPONENT NAME]): TARGET's image, which
# its install(TARGETS) puts at PATH below the install prefix, ships stripped,
# with its debug information beside it (velmora_install_split_debug); and, in
# velmora's own build, with what it links in on record: the linker writes its
# map to link-maps/PATH.map in the build folder, from which
# velmora_linked_pieces() learns what of the toolchain each image holds.
function(velmora_shipped_image target path)
  velmora_install_split_debug(${path} ${ARGN})
  if(NOT PROJECT_IS_TOP_LEVEL)
    return()
  endif()
  set(map ${PROJECT_BINARY_DIR}/link-maps/${path}.map)
  cmake_path(GET map PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  set_property(GLOBAL APPEND PROPERTY VELMORA_SHIPPED_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VELMORA_SHIPPED_IMAGES ${path})
endfunction()

# velmora_linked_pieces([NOTICES FILE FACTS FILE X64_BUILD FOLDER]): after
# every velmora_shipped_image() of the build, the target velmora_linked_pieces
# (part of all), which writes link-maps/linked.txt in the build folder from the
# images' maps once they are linked: for each image, each file of the
# toolchain it took code from, with the Debian package of that file and its
# version (LinkedPieces.cmake). With NOTICES, it then writes the release's
# third-party notices to NOTICES and their facts for the bill of materials to
# FACTS, from this build's linked.txt and that of the 64-bit build in
# X64_BUILD, which must be built first (ThirdPartyNotices.cmake).
function(velmora_linked_pieces)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NOTICES;FACTS;X64_BUILD" "")
  get_property(targets GLOBAL PROPERTY VELMORA_SHIPPED_TARGETS)
  get_property(images GLOBAL PROPERTY VELMORA_SHIPPED_IMAGES)
  list(JOIN images "\n" listed)
  set(maps ${PROJECT_BINARY_DIR}/link-maps)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  file(CONFIGURE OUTPUT ${maps}/images.txt CONTENT "${listed}\n")
  set(outputs ${maps}/linked.txt)
  set(commands COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
    -DSOURCE=${PROJECT_SOURCE_DIR} -P ${scripts}/LinkedPieces.cmake)
  set(depends ${targets} ${maps}/images.txt ${scripts}/LinkedPieces.cmake
    ${scripts}/LinkMap.cmake)
  if(arg_NOTICES)
    list(APPEND outputs ${arg_NOTICES} ${arg_FACTS})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION}
      -DLINKED=${maps}/linked.txt
      -DLINKED_X64=${arg_X64_BUILD}/link-maps/linked.txt
      -DPIECES=${scripts}/ThirdPartyPieces.cmake -DNOTICES=${arg_NOTICES}
      -DFACTS=${arg_FACTS} -P ${scripts}/ThirdPartyNotices.cmake)
    list(APPEND depends ${arg_X64_BUILD}/link-maps/linked.txt
      ${scripts}/ThirdPartyPieces.cmake ${scripts}/ThirdPartyNotices.cmake)
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${depends}
    COMMENT "What the shipped images link in of the toolchain"
    VERBATIM)
  add_custom_target(velmora_linked_pieces ALL DEPENDS ${outputs})
endfunction()
