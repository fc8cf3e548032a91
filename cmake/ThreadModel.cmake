# Which of the two thread models of Debian's mingw-w64 GCC 12 each Windows
# target's C++ runtime is (the headers it is compiled against and the
# libstdc++, libgcc and libgcc_eh it links), as the target property
# VELMORA_THREAD_MODEL says, which each target takes from the variable of the
# same name where it is defined:
#
#   win32  no thread library: GCC's locks and once-calls are Windows' own
#          (interlocked operations and semaphores). Every image that velmora
#          ships is of this model, with velmora's own runtime pieces
#          (src/tools/velmora/runtime): nothing in it starts a thread, and
#          winpthreads, which the other model brings, takes a thread-local
#          storage slot at each load that it never gives back.
#   posix  winpthreads beneath std::thread and std::mutex (which the win32
#          model of GCC 12 lacks), for the test programs, GoogleTest among
#          them. On 32-bit Windows their DWARF unwind tables are registered
#          by GCC's own crtbegin.o and crtend.o, found through -B in place of
#          mingw-w64's (clang's start-up objects, which register nothing).
#
# The two models' headers differ only in bits/c++config.h and
# bits/gthr-default.h (the thread primitives beneath std::mutex and the
# runtime's locks), which the units that both kinds of target share (the
# library and the registration core) do not use.
define_property(TARGET PROPERTY VELMORA_THREAD_MODEL
  INITIALIZE_FROM_VARIABLE VELMORA_THREAD_MODEL)
set(VELMORA_THREAD_MODEL win32)

set(model_folder ${VELMORA_MINGW_GCC_LIBRARIES}-$<TARGET_PROPERTY:VELMORA_THREAD_MODEL>)
set(posix $<STREQUAL:$<TARGET_PROPERTY:VELMORA_THREAD_MODEL>,posix>)
include_directories(SYSTEM
  $<$<COMPILE_LANGUAGE:CXX>:${model_folder}/include/c++>
  $<$<COMPILE_LANGUAGE:CXX>:${model_folder}/include/c++/${VELMORA_MINGW_TRIPLE}>
  $<$<COMPILE_LANGUAGE:CXX>:${model_folder}/include/c++/backward>)
add_link_options(-L${model_folder} $<${posix}:-lpthread>)
# What ships, and what runs beside it, has its debug information in CodeView,
# for its PDB, without the compiler's command line (which names the folders of
# the build). The posix model's libstdc++ keeps its thread-local variables
# (those of std::call_once, beneath std::future and std::async) in GCC's
# emulated thread-local storage, which the test programs' code then reaches
# the same way; their debug information is DWARF (clang's CodeView of an
# emulated thread-local variable names a symbol that no object defines).
add_compile_options(
  "$<$<NOT:${posix}>:-gcodeview;-gno-codeview-command-line>"
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,${posix}>:-femulated-tls>)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_link_options($<${posix}:-B${model_folder}/>)
endif()
unset(model_folder)
unset(posix)
