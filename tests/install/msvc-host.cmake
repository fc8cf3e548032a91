# Builds the example host for MSVC's ABI against an install tree: clang-cl
# (i686-pc-windows-msvc) compiles it, lld-link links it with lib/velmora.lib.
#   cmake -DCLANG_CL= -DLLD_LINK= -DWINDOWS_INCLUDE= -DWINDOWS_LIBRARIES=
#         -DPREFIX= -DSOURCE= -DOUTPUT= -P msvc-host.cmake
# OUTPUT is the program's path without .exe.
#
# There is no MSVC SDK or C runtime here. mingw-w64's headers stand in for the
# SDK's: they expect the _X86_ that mingw-w64's gcc predefines and GNU C's
# extensions (__GNUC__), which clang provides when asked. Its import libraries
# (kernel32, advapi32, shell32; made by GNU dlltool, so without the SafeSEH
# mark that lld-link otherwise requires of every object) stand in for the
# SDK's. Without a C runtime the object names none (/Zl), needs none of its
# helpers (/GS-), and main is the program's entry point: its result is the
# process's exit code. "--" ends clang-cl's options: a path that starts with
# "/" would read as one.
execute_process(
  COMMAND ${CLANG_CL} --target=i686-pc-windows-msvc /nologo /c /O2 /W4 /WX
    /Zl /GS- /D_X86_ /clang:-fgnuc-version=4.2.1 -imsvc ${WINDOWS_INCLUDE}
    /I${PREFIX}/include /Fo${OUTPUT}.obj -- ${SOURCE}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${LLD_LINK} /nologo /entry:main /subsystem:console /nodefaultlib
    /safeseh:no /out:${OUTPUT}.exe ${OUTPUT}.obj ${PREFIX}/lib/velmora.lib
    ${WINDOWS_LIBRARIES}
  COMMAND_ERROR_IS_FATAL ANY)
