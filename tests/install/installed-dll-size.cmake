# The installed (shipped, stripped) velmora.dll stays within LIMIT bytes.
#   cmake -D DLL=... -D LIMIT=... -P installed-dll-size.cmake
file(SIZE ${DLL} size)
math(EXPR kib "${size} / 1024")
if(size GREATER LIMIT)
  message(FATAL_ERROR
    "the installed velmora.dll is ${size} bytes (${kib} KiB), over ${LIMIT}")
endif()
message(STATUS "installed velmora.dll: ${size} bytes (${kib} KiB), limit ${LIMIT}")
