# The shipped velmora.dll holds no debug information, yet leads a symbolizer to
# the source: given the address of the export ExtSet, addr2line follows the
# DLL's debug link to velmora.dll.debug beside it (only if its CRC matches) and
# names the function (SYMBOL: ExtSet@4 for the 32-bit DLL, ExtSet for the
# 64-bit one) and its line in src/tools/velmora/SetRequest.cpp.
#   cmake -DOBJDUMP= -DADDR2LINE= -DDLL= -DSYMBOL= -P debug-link.cmake
execute_process(COMMAND ${OBJDUMP} -h -p ${DLL}
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(headers MATCHES "(\\.debug_[a-z]+)")
  message(FATAL_ERROR "${DLL} still holds ${CMAKE_MATCH_1}")
endif()
string(REGEX MATCH "ImageBase[ \t]+([0-9a-f]+)" found "${headers}")
set(base ${CMAKE_MATCH_1})
# ExtSet is ordinal 2.
string(REGEX MATCH "\\+base\\[ *2\\] ([0-9a-f]+) Export RVA" found
  "${headers}")
set(rva ${CMAKE_MATCH_1})
if(base STREQUAL "" OR rva STREQUAL "")
  message(FATAL_ERROR "no image base or no export 2 in ${DLL}:\n${headers}")
endif()
math(EXPR address "0x${base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)

execute_process(COMMAND ${ADDR2LINE} -f -e ${DLL} ${address}
  OUTPUT_VARIABLE symbolized COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbolized MATCHES
   "^${SYMBOL}\n\\./src/tools/velmora/SetRequest\\.cpp:[0-9]+")
  message(FATAL_ERROR
    "ExtSet (${address}) in ${DLL} symbolizes as:\n${symbolized}")
endif()
