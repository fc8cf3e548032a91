# Where a symbol store keeps the PDB of an image: NAME.pdb/KEY/NAME.pdb, KEY
# being the GUID and age of the image's CodeView debug record (RSDS), the
# GUID's 32 hexadecimal digits in upper case (its first three fields as
# numbers, the rest byte by byte), then the age's, without leading zeros, as
# Microsoft's symstore and the debuggers that read a store (a symbol path's
# folder or srv* entry) form it.

# velmora_symbol_store_path(IMAGE READOBJ RESULT): the path of IMAGE's PDB
# below a symbol store, read from IMAGE's debug directory with READOBJ
# (llvm-readobj); stops when IMAGE has no CodeView record, or one that names
# its PDB by more than a file name.
function(velmora_symbol_store_path image readobj result)
  execute_process(COMMAND ${readobj} --coff-debug-directory ${image}
    OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  if(NOT text MATCHES
      "PDBGUID: \\(([0-9A-F ]+)\\).*PDBAge: ([0-9]+).*PDBFileName: ([^\n]*)")
    message(FATAL_ERROR "${image} has no CodeView debug record that names a "
      "PDB: it is not linked with --pdb")
  endif()
  string(REPLACE " " ";" bytes "${CMAKE_MATCH_1}")
  set(age ${CMAKE_MATCH_2})
  set(pdb "${CMAKE_MATCH_3}")
  if(pdb MATCHES "[/\\\\:]")
    message(FATAL_ERROR "${image}'s debug record names its PDB as '${pdb}', "
      "with a path: it names the file alone")
  endif()
  set(key "")
  foreach(index IN ITEMS 3 2 1 0 5 4 7 6 8 9 10 11 12 13 14 15)
    list(GET bytes ${index} byte)
    string(APPEND key ${byte})
  endforeach()
  math(EXPR age_hex "${age}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" age_hex ${age_hex})
  string(TOUPPER ${age_hex} age_hex)
  set(${result} "${pdb}/${key}${age_hex}/${pdb}" PARENT_SCOPE)
endfunction()
