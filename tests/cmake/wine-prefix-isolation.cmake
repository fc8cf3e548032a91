# Two prefixes that WINE_RUN makes afresh from one template (in
# WINE_TEMPLATES), in FOLDER, for each architecture: what a program writes in
# the first, a value under HKEY_LOCAL_MACHINE and one under HKEY_CURRENT_USER
# (system.reg, user.reg) and a section of C:\windows\win.ini (written in
# place), is read back there and is in neither the second prefix nor a third
# one made after the first one's server has saved its registry.
#   cmake -DWINE_RUN= -DWINE_TEMPLATES= -DFOLDER= -P wine-prefix-isolation.cmake
set(key "Software\\velmora-prefix-isolation")
set(section "[velmora-prefix-isolation]")

# Runs ARGN in PREFIX (of ARCH) and sets RESULT to its exit code and OUTPUT
# to what it wrote. Its output goes to a file, not a pipe, which the server
# that Wine starts would hold open for as long as it lingers.
function(wine_in arch prefix result output)
  execute_process(
    COMMAND ${WINE_RUN} --arch ${arch} --templates ${WINE_TEMPLATES} ${prefix}
      ${ARGN}
    RESULT_VARIABLE code OUTPUT_FILE ${prefix}.out ERROR_FILE ${prefix}.out)
  file(READ ${prefix}.out text)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# What PREFIX (of ARCH) holds of the first prefix's writes: the list of those
# that it holds, as "HKLM", "HKCU", "win.ini".
function(written_in arch prefix result)
  wine_in(${arch} ${prefix} queried output cmd /c
    "reg query HKLM\\${key} /v written & reg query HKCU\\${key} /v written")
  set(found "")
  set(roots HKLM HKCU)
  set(names HKEY_LOCAL_MACHINE HKEY_CURRENT_USER)
  foreach(root name IN ZIP_LISTS roots names)
    string(FIND "${output}" "${name}\\${key}" at)
    if(NOT at EQUAL -1)
      list(APPEND found ${root})
    endif()
  endforeach()
  file(READ ${prefix}/drive_c/windows/win.ini ini)
  string(FIND "${ini}" "${section}" at)
  if(NOT at EQUAL -1)
    list(APPEND found win.ini)
  endif()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# Waits for PREFIX's server to end, which saves its registry to its files.
function(server_ended prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix}
    wineserver --wait)
endfunction()

file(MAKE_DIRECTORY ${FOLDER})
set(faults "")
foreach(arch win32 win64)
  set(first ${FOLDER}/${arch}-first)
  set(second ${FOLDER}/${arch}-second)
  set(third ${FOLDER}/${arch}-third)
  file(REMOVE_RECURSE ${first} ${second} ${third})
  wine_in(${arch} ${second} started output cmd /c exit)
  wine_in(${arch} ${first} written output cmd /c
    "reg add HKLM\\${key} /v written /d first /f && \
     reg add HKCU\\${key} /v written /d first /f && \
     echo ${section}>>C:\\windows\\win.ini")
  if(NOT written EQUAL 0)
    string(APPEND faults "\n  ${arch}: the writes failed:\n${output}")
  endif()
  server_ended(${first})

  written_in(${arch} ${first} found)
  if(NOT found STREQUAL "HKLM;HKCU;win.ini")
    string(APPEND faults "\n  ${arch}: the first prefix holds of its own "
      "writes only: ${found}")
  endif()
  # The third prefix is made as it is queried.
  foreach(other ${second} ${third})
    written_in(${arch} ${other} found)
    if(found)
      string(APPEND faults "\n  ${arch}: ${other} holds the first prefix's "
        "writes: ${found}")
    endif()
  endforeach()
  foreach(prefix ${first} ${second} ${third})
    server_ended(${prefix})
  endforeach()
  file(REMOVE_RECURSE ${first} ${second} ${third})
  file(REMOVE ${first}.out ${second}.out ${third}.out)
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Prefixes made from one template:${faults}")
endif()
