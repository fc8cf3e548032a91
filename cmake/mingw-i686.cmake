# Cross build for 32-bit Windows (PE32, i386): clang and lld for mingw-w64
# (MingwClang.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMORA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwClang.cmake)
