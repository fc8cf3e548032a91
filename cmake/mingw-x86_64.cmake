# Cross build for 64-bit Windows (PE32+, x86-64): clang and lld for mingw-w64
# (MingwClang.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwClang.cmake)
