# The 32-bit and the 64-bit velmora-dll-calls.exe, each beside the velmora.dll
# of its build and run under Wine in its build's prefix (a win32 and a win64
# one, made from the templates in WINE_TEMPLATES), write the same lines: for
# every case of its table, the same answer and the same host calls, with the
# same arguments, in the same order.
#   cmake -DWINE_RUN= -DWINE_TEMPLATES= -DPREFIX32= -DPROGRAM32= -DPREFIX64=
#         -DPROGRAM64= -P same-calls.cmake
function(run_calls arch prefix program result)
  execute_process(
    COMMAND ${WINE_RUN} --arch ${arch} --templates ${WINE_TEMPLATES} ${prefix}
      ${program}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${program} (${arch}) failed (${failed}):\n${errors}")
  endif()
  string(REPLACE "\r\n" "\n" output "${output}")
  set(${result} "${output}" PARENT_SCOPE)
endfunction()
run_calls(win32 ${PREFIX32} ${PROGRAM32} calls32)
run_calls(win64 ${PREFIX64} ${PROGRAM64} calls64)

string(REGEX MATCHALL "\ncase [^\n]*" cases32 "\n${calls32}")
list(LENGTH cases32 count)
if(count LESS 40)
  message(FATAL_ERROR "${PROGRAM32} ran ${count} cases, not its table:\n"
    "${calls32}")
endif()
if(NOT calls32 STREQUAL calls64)
  string(REPLACE "\n" ";" lines32 "${calls32}")
  string(REPLACE "\n" ";" lines64 "${calls64}")
  list(LENGTH lines32 length32)
  list(LENGTH lines64 length64)
  set(line 0)
  while(line LESS length32 AND line LESS length64)
    list(GET lines32 ${line} a)
    list(GET lines64 ${line} b)
    if(NOT a STREQUAL b)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  math(EXPR number "${line} + 1")
  set(a "(no more lines)")
  set(b "(no more lines)")
  if(line LESS length32)
    list(GET lines32 ${line} a)
  endif()
  if(line LESS length64)
    list(GET lines64 ${line} b)
  endif()
  message(FATAL_ERROR "the two DLLs part at line ${number}:\n"
    "  32-bit: ${a}\n  64-bit: ${b}")
endif()
string(REGEX MATCHALL "\n  [^\n]*" calls "\n${calls32}")
list(LENGTH calls lines)
message(STATUS "${count} cases: the same ${lines} lines from both DLLs")
