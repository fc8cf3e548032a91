# An installed (shipped) PE, DLL, stays within LIMIT bytes.
#   cmake -D DLL=... -D LIMIT=... -P installed-dll-size.cmake
file(SIZE ${DLL} size)
math(EXPR kib "${size} / 1024")
cmake_path(GET DLL FILENAME name)
if(size GREATER LIMIT)
  message(FATAL_ERROR
    "the installed ${DLL} is ${size} bytes (${kib} KiB), over ${LIMIT}")
endif()
message(STATUS "installed ${name}: ${size} bytes (${kib} KiB), limit ${LIMIT}")
