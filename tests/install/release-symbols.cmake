# Each PE of the unpacked release TREE is found in the release's symbols
# archive SYMBOLS_ZIP, as a debugger finds its PDB, and its symbols read as a
# debugger reads them: the archive, unpacked in FOLDER, holds the PDB that
# the PE's CodeView record names, at NAME.pdb/KEY/NAME.pdb (SymbolStore.cmake),
# the record naming the PDB by its file name alone; the PDB's GUID and age
# (llvm-pdbutil, PDBUTIL) are the record's; the PDB names the project's
# sources relative to the source tree, never a folder of the build machine
# (SOURCE, and the build folders that BUILD_DIRS list); and an address inside
# a known function of the PE (an export, or velmora-host's wmain, from the
# PDB's public symbols) is resolved, with the PE and its PDB alone in a folder
# (llvm-symbolizer, SYMBOLIZER, which reads PDBs itself), to that function and
# a line of its source file, and to nothing without the PDB.
#   cmake -DTREE= -DSYMBOLS_ZIP= -DFOLDER= -DREADOBJ= -DPDBUTIL= -DSYMBOLIZER=
#         -DUNZIP= -DSOURCE= -DBUILD_DIRS= -P release-symbols.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/SymbolStore.cmake)

# Each shipped PE, the function looked up in it, and that function's source.
set(images
  "bin/velmora.dll|ExtSet|src\\tools\\velmora\\SetRequest.cpp"
  "x64/bin/velmora.dll|ExtSet|src\\tools\\velmora\\SetRequest.cpp"
  "bin/velmora-host.exe|wmain|src\\tools\\velmora-host\\main.cpp"
  "x64/bin/velmora-host.exe|wmain|src\\tools\\velmora-host\\main.cpp"
  "bin/velmora-msi.dll|VelmoraRegister|src\\tools\\velmora-msi\\CustomActions.cpp"
  "bin/velmora-inno.dll|VelmoraInnoRegister|src\\tools\\velmora-inno\\InnoEntries.cpp"
  "share/velmora/nsis/Plugins/x86-unicode/VelmoraNsis.dll|Register|src\\tools\\nsis-plugin\\PluginEntries.cpp"
  "share/velmora/nsis/Plugins/amd64-unicode/VelmoraNsis.dll|Register|src\\tools\\nsis-plugin\\PluginEntries.cpp")

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/store)
execute_process(COMMAND ${UNZIP} -q ${SYMBOLS_ZIP} -d ${FOLDER}/store
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB store LIST_DIRECTORIES true ${FOLDER}/store/*)

# The relative virtual address of function in image: its export's, or that
# of its public symbol in pdb (section:offset, the section's address added).
function(function_rva image pdb function result)
  execute_process(COMMAND ${READOBJ} --coff-exports ${image}
    OUTPUT_VARIABLE exports COMMAND_ERROR_IS_FATAL ANY)
  if(exports MATCHES "Name: ${function}\n  RVA: 0x([0-9A-F]+)")
    math(EXPR rva "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    set(${result} ${rva} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${PDBUTIL} dump -publics ${pdb}
    OUTPUT_VARIABLE publics COMMAND_ERROR_IS_FATAL ANY)
  if(NOT publics MATCHES
      "`_?${function}`\n +flags = function, addr = ([0-9]+):([0-9]+)")
    message(FATAL_ERROR "${image} neither exports ${function} nor has it "
      "among its PDB's public symbols")
  endif()
  set(section ${CMAKE_MATCH_1})
  set(offset ${CMAKE_MATCH_2})
  execute_process(COMMAND ${READOBJ} --sections ${image}
    OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
  math(EXPR section "${section}")
  string(REGEX MATCH "Number: ${section}\n[^}]*VirtualAddress: 0x([0-9A-F]+)"
    found "${sections}")
  math(EXPR rva "0x${CMAKE_MATCH_1} + ${offset}" OUTPUT_FORMAT HEXADECIMAL)
  set(${result} ${rva} PARENT_SCOPE)
endfunction()

set(faults "")
foreach(entry IN LISTS images)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 path)
  list(GET entry 1 function)
  list(GET entry 2 source_file)
  set(image ${TREE}/${path})
  velmora_symbol_store_path(${image} ${READOBJ} stored)
  set(pdb ${store}/${stored})
  if(NOT EXISTS ${pdb})
    string(APPEND faults "\n  ${path}: the symbols archive has no ${stored}")
    continue()
  endif()

  execute_process(COMMAND ${READOBJ} --coff-debug-directory ${image}
    OUTPUT_VARIABLE record COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${PDBUTIL} dump -summary ${pdb}
    OUTPUT_VARIABLE summary COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "PDBAge: ([0-9]+)" found "${record}")
  set(record_age ${CMAKE_MATCH_1})
  string(REGEX MATCH "Age: ([0-9]+)" found "${summary}")
  set(pdb_age ${CMAKE_MATCH_1})
  string(REGEX MATCH "GUID: {([0-9A-F-]+)}" found "${summary}")
  string(REPLACE "-" "" pdb_guid "${CMAKE_MATCH_1}")
  cmake_path(GET stored PARENT_PATH key)
  cmake_path(GET key FILENAME key)
  if(NOT key STREQUAL "${pdb_guid}${record_age}" OR
     NOT pdb_age STREQUAL record_age)
    string(APPEND faults "\n  ${path}: its record (key ${key}) is not its "
      "PDB's (GUID ${pdb_guid}, age ${pdb_age})")
  endif()

  execute_process(COMMAND ${PDBUTIL} dump -files -modules ${pdb}
    OUTPUT_VARIABLE files COMMAND_ERROR_IS_FATAL ANY)
  foreach(folder IN ITEMS ${SOURCE} ${BUILD_DIRS})
    string(FIND "${files}" "${folder}" at)
    if(NOT at EQUAL -1)
      string(APPEND faults "\n  ${path}: its PDB names ${folder}")
    endif()
  endforeach()
  string(FIND "${files}" " ${source_file}\n" named)
  if(named EQUAL -1)
    string(APPEND faults "\n  ${path}: its PDB does not name ${source_file} "
      "relative to the source tree")
  endif()

  # The PE and its PDB alone in a folder, as a debugger finds the PDB beside
  # the image or in its symbol path.
  set(alone ${FOLDER}/alone)
  file(REMOVE_RECURSE ${alone})
  file(MAKE_DIRECTORY ${alone})
  cmake_path(GET image FILENAME image_name)
  cmake_path(GET pdb FILENAME pdb_name)
  file(COPY_FILE ${image} ${alone}/${image_name})
  function_rva(${image} ${pdb} ${function} rva)
  execute_process(COMMAND ${READOBJ} --file-headers ${image}
    OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "ImageBase: 0x([0-9A-F]+)" found "${headers}")
  math(EXPR address "0x${CMAKE_MATCH_1} + ${rva}" OUTPUT_FORMAT HEXADECIMAL)
  execute_process(COMMAND ${SYMBOLIZER} --obj=${alone}/${image_name} ${address}
    OUTPUT_VARIABLE without ERROR_QUIET)
  file(COPY_FILE ${pdb} ${alone}/${pdb_name})
  execute_process(COMMAND ${SYMBOLIZER} --obj=${alone}/${image_name} ${address}
    OUTPUT_VARIABLE resolved COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\\" "\\\\" literal "${source_file}")
  string(REPLACE "." "\\." literal "${literal}")
  if(NOT resolved MATCHES "^${function}\n${literal}:[1-9][0-9]*:")
    string(APPEND faults "\n  ${path}: ${address} resolves to '${resolved}', "
      "not to ${function} in ${source_file}")
  endif()
  if(without MATCHES "${literal}")
    string(APPEND faults "\n  ${path}: ${address} resolves to a line without "
      "the PDB: '${without}'")
  endif()
  string(STRIP "${resolved}" resolved)
  string(REPLACE "\n" " at " resolved "${resolved}")
  message(STATUS "${path}: ${stored}; ${address} is ${resolved}")
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The release's symbols:${faults}")
endif()
