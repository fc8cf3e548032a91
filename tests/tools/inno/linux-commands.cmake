# The commands of the Inno Setup section's "Under Wine, on Linux" of GUIDE
# (docs/installers.md), after those of its "A program to install", run as their
# reader runs them (guide-commands.cmake, GUIDE_COMMANDS): in FOLDER, beside
# the unpacked release RELEASE and the compiler's npm package PACKAGE as
# node_modules/innosetup, with Wine's own wine, wineserver and xvfb-run, in
# the win64 prefix PREFIX (made with WINE_RUN from the templates in
# WINE_TEMPLATES on first use). Then what they leave, which the uninstaller
# must have removed: the App Paths key, the program's folder and
# velmora-inno.dll in the temporary folder.
#   cmake -DGUIDE= -DGUIDE_COMMANDS= -DRELEASE= -DPACKAGE= -DWINE_RUN=
#         -DWINE_TEMPLATES= -DPREFIX= -DFOLDER= -P linux-commands.cmake
execute_process(
  COMMAND ${WINE_RUN} --arch win64 --templates ${WINE_TEMPLATES} ${PREFIX}
    cmd /c exit
  COMMAND_ERROR_IS_FATAL ANY)
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe=d")
unset(ENV{WINEARCH})
# What an earlier run that failed left in the temporary folder.
file(GLOB earlier LIST_DIRECTORIES true "${PREFIX}/drive_c/users/*/Temp/is-*")
if(earlier)
  file(REMOVE_RECURSE ${earlier})
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -DGUIDE=${GUIDE}
    "-DSECTION=## A program to install;### Under Wine, on Linux"
    -DRELEASE=${RELEASE} -DFOLDER=${FOLDER} -DLINK_FROM=${PACKAGE}
    -DLINK_TO=node_modules/innosetup -P ${GUIDE_COMMANDS}
  COMMAND_ERROR_IS_FATAL ANY)

set(faults "")
execute_process(
  COMMAND wine reg query
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe"
  RESULT_VARIABLE queried OUTPUT_VARIABLE key ERROR_QUIET)
if(queried EQUAL 0)
  string(APPEND faults "\n  the key is left:${key}")
endif()
if(EXISTS "${PREFIX}/drive_c/Program Files (x86)/Pavex Tools")
  string(APPEND faults "\n  C:\\Program Files (x86)\\Pavex Tools is left")
endif()
file(GLOB_RECURSE dlls "${PREFIX}/drive_c/users/*/Temp/*velmora*.dll")
foreach(dll IN LISTS dlls)
  string(APPEND faults "\n  ${dll} is left")
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "After the guide's commands:${faults}")
endif()
