# What a linked image holds of the toolchain, read from the map that the
# linker wrote for it (-Wl,-Map), and the Debian packages that the files it
# took come from. The build's notices of what its images link in
# (LinkedPieces.cmake) and the test of them read maps the same way.

# velmora_linked_files(MAP OWN_FOLDERS RESULT): the files of which the link
# that wrote MAP took code, other than the project's own (files named by a
# relative path, as the project's objects and archives are, or lying in one of
# OWN_FOLDERS, the sources and build folders): each archive of which it
# included a member ("Archive member included to satisfy reference by file"),
# and each object file it loaded, which is linked whole. Each is an absolute
# path without "..", sorted.
function(velmora_linked_files map own_folders result)
  file(STRINGS ${map} lines)
  set(files "")
  set(in_members FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Archive member included")
      set(in_members TRUE)
    elseif(line MATCHES "^(Discarded input sections|Memory Configuration)")
      set(in_members FALSE)
    elseif(in_members AND line MATCHES "^([^ \t(][^(]*)\\([^)]+\\)")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^LOAD (.*\\.(o|obj))$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(linked "")
  foreach(file IN LISTS files)
    if(NOT IS_ABSOLUTE "${file}")
      continue()
    endif()
    cmake_path(NORMAL_PATH file)
    set(own FALSE)
    foreach(folder IN LISTS own_folders)
      cmake_path(IS_PREFIX folder "${file}" NORMALIZE inside)
      if(inside)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND linked "${file}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  list(SORT linked)
  set(${result} "${linked}" PARENT_SCOPE)
endfunction()

# velmora_debian_owners(FILES PREFIX): for each of FILES, the Debian package
# that installed it and that package's version, as dpkg knows them:
# PREFIX_<file>_PACKAGE and PREFIX_<file>_VERSION. A file that no package
# holds stops with what to do: its license cannot be found.
function(velmora_debian_owners files prefix)
  if(files STREQUAL "")
    return()
  endif()
  execute_process(COMMAND dpkg-query --search ${files}
    OUTPUT_VARIABLE found ERROR_VARIABLE error RESULT_VARIABLE failed)
  string(REPLACE "\n" ";" found "${found}")
  set(packages "")
  foreach(line IN LISTS found)
    # "PACKAGE[:ARCH][, PACKAGE...]: PATH"; a diversion's lines say so.
    if(line MATCHES "^diversion " OR NOT line MATCHES "^([^:, ]+)[^ ]*: (.*)$")
      continue()
    endif()
    set(package ${CMAKE_MATCH_1})
    set(${prefix}_${CMAKE_MATCH_2}_PACKAGE ${package} PARENT_SCOPE)
    set(package_of_${CMAKE_MATCH_2} ${package})
    list(APPEND packages ${package})
  endforeach()
  foreach(file IN LISTS files)
    if(NOT DEFINED package_of_${file})
      message(FATAL_ERROR "${file} is linked into a shipped image, but no "
        "Debian package holds it (dpkg-query --search: ${error}), so its "
        "license and notices are unknown: link only what the machine's "
        "packages install (scripts/setup installs the toolchain)")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  execute_process(
    COMMAND dpkg-query --show "--showformat=\${Package}\t\${Version}\n"
      ${packages}
    OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" versions "${versions}")
  foreach(line IN LISTS versions)
    if(line MATCHES "^([^\t]+)\t(.+)$")
      set(version_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  foreach(file IN LISTS files)
    set(${prefix}_${file}_VERSION ${version_${package_of_${file}}} PARENT_SCOPE)
  endforeach()
endfunction()
