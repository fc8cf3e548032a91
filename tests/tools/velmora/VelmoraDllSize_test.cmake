# The shipped velmora.dll is the built one stripped; stripped, it stays within
# LIMIT bytes. Strips a copy of DLL with STRIP into OUT and compares its size.
#   cmake -D DLL=... -D STRIP=... -D OUT=... -D LIMIT=... -P VelmoraDllSize_test.cmake
execute_process(COMMAND ${STRIP} -o ${OUT} ${DLL} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} failed on ${DLL}")
endif()
file(SIZE ${OUT} size)
math(EXPR kib "${size} / 1024")
if(size GREATER LIMIT)
  message(FATAL_ERROR
    "stripped velmora.dll is ${size} bytes (${kib} KiB), over ${LIMIT}")
endif()
message(STATUS "stripped velmora.dll: ${size} bytes (${kib} KiB), limit ${LIMIT}")
