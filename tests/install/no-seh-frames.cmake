# No PE of the tree (bin/*.dll, bin/*.exe) registers a structured exception
# handler, which is what lets each say NO_SEH: on 32-bit Windows a handler is
# registered by linking a frame into the thread's list at %fs:0, so no
# instruction of the images names %fs:0 (GCC's i686 code unwinds with DWARF
# tables and never does; the runtimes linked in read %fs:0x18, the TEB's own
# address, and nothing else of it).
#   cmake -DOBJDUMP= -DTREE= -P no-seh-frames.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB images ${TREE}/bin/*.dll ${TREE}/bin/*.exe)
if(images STREQUAL "")
  message(FATAL_ERROR "${TREE}/bin holds no PE")
endif()
foreach(image IN LISTS images)
  execute_process(COMMAND ${OBJDUMP} -d ${image}
    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" uses "${code}")
  list(FILTER uses INCLUDE REGEX "%fs:0x0([^0-9a-fx]|$)")
  if(uses)
    list(JOIN uses "\n  " uses)
    message(SEND_ERROR "${image} touches the SEH frame list at %fs:0:\n  "
      "${uses}")
  endif()
endforeach()
