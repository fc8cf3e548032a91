# The PEs that the release ships, and what they link in of the toolchain.
find_program(VELMORA_LLVM_PDBUTIL llvm-pdbutil-16 REQUIRED)
find_program(VELMORA_LLVM_READOBJ llvm-readobj-16 REQUIRED)

# velmora_image_as_shipped(TARGET), in the folder that defines TARGET: the
# image is built as it ships. Its debug information is in its PDB beside it
# (TARGET.pdb), and right after the link it drops the DWARF sections that the
# toolchain's GCC-built archive members bring, and its symbol table
# (--strip-all of CMAKE_OBJCOPY, the llvm-objcopy beside the compiler, which
# leaves its CodeView debug record as it is), so that the build's tests run
# the very bytes that ship.
function(velmora_image_as_shipped target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# velmora_build_tree_def(DEF RESULT): RESULT is a copy of the module
# definition DEF in this folder of the build, for a shipped image's link to
# name. lld writes its command line into the image's PDB, and CMake names a
# .def below the build folder relative to where the link runs, but one in the
# sources by its full path: the sources' folder would be in the PDB and,
# through the PDB's GUID, in the image.
function(velmora_build_tree_def def result)
  cmake_path(GET def FILENAME name)
  configure_file(${def} ${name} COPYONLY)
  set(${result} ${CMAKE_CURRENT_BINARY_DIR}/${name} PARENT_SCOPE)
endfunction()

# velmora_shipped_image(TARGET PATH): TARGET's image (velmora_image_as_shipped)
# ships at PATH below the install prefix, where its install(TARGETS) puts it.
# In velmora's own build, what it links in is on record, which
# velmora_linked_pieces() reads from its PDB; and its PDB ships in the
# release's symbols archive: the install component "symbols", which only
# `cmake --install --component symbols` installs, puts it where a symbol
# store keeps it, below the prefix (SymbolStore.cmake).
function(velmora_shipped_image target path)
  if(NOT PROJECT_IS_TOP_LEVEL)
    return()
  endif()
  set(pdb $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb)
  install(CODE "
    include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SymbolStore.cmake]])
    velmora_symbol_store_path([[$<TARGET_FILE:${target}>]]
      [[${VELMORA_LLVM_READOBJ}]] stored)
    cmake_path(GET stored PARENT_PATH folder)
    file(INSTALL [[${pdb}]]
      DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${folder}\")
  " COMPONENT symbols EXCLUDE_FROM_ALL)
  set_property(GLOBAL APPEND PROPERTY VELMORA_SHIPPED_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VELMORA_SHIPPED_IMAGES "${path}\t${pdb}")
endfunction()

# velmora_linked_pieces([NOTICES FILE FACTS FILE X64_BUILD FOLDER]): after
# every velmora_shipped_image() of the build, the target velmora_linked_pieces
# (part of all), which writes linked-pieces/linked.txt in the build folder
# from the images' PDBs once they are linked: for each image, each file of
# the toolchain it took code from (and the archive member, for an archive),
# with the Debian package of that file and its version (LinkedPieces.cmake).
# With NOTICES, it then writes the release's third-party notices to NOTICES
# and their facts for the bill of materials to FACTS, from this build's
# linked.txt and that of the 64-bit build in X64_BUILD, which must be built
# first (ThirdPartyNotices.cmake).
function(velmora_linked_pieces)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NOTICES;FACTS;X64_BUILD" "")
  get_property(targets GLOBAL PROPERTY VELMORA_SHIPPED_TARGETS)
  get_property(images GLOBAL PROPERTY VELMORA_SHIPPED_IMAGES)
  list(JOIN images "\n" listed)
  set(record ${PROJECT_BINARY_DIR}/linked-pieces)
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  file(GENERATE OUTPUT ${record}/images.txt CONTENT "${listed}\n")
  set(outputs ${record}/linked.txt)
  set(commands COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
    -DSOURCE=${PROJECT_SOURCE_DIR} -DPDBUTIL=${VELMORA_LLVM_PDBUTIL}
    -P ${scripts}/LinkedPieces.cmake)
  set(depends ${targets} ${record}/images.txt ${scripts}/LinkedPieces.cmake
    ${scripts}/LinkRecord.cmake)
  if(arg_NOTICES)
    list(APPEND outputs ${arg_NOTICES} ${arg_FACTS})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION}
      -DLINKED=${record}/linked.txt
      -DLINKED_X64=${arg_X64_BUILD}/linked-pieces/linked.txt
      -DPIECES=${scripts}/ThirdPartyPieces.cmake -DNOTICES=${arg_NOTICES}
      -DFACTS=${arg_FACTS} -P ${scripts}/ThirdPartyNotices.cmake)
    list(APPEND depends ${arg_X64_BUILD}/linked-pieces/linked.txt
      ${scripts}/ThirdPartyPieces.cmake ${scripts}/ThirdPartyNotices.cmake)
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${depends}
    COMMENT "What the shipped images link in of the toolchain"
    VERBATIM)
  add_custom_target(velmora_linked_pieces ALL DEPENDS ${outputs})
endfunction()
