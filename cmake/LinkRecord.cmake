# What a linked image holds of the toolchain, read from the record that the
# linker wrote of it into its PDB, and the Debian packages that the files it
# took come from. The build's notices of what its images link in
# (LinkedPieces.cmake) and the test of them read the record the same way.

# velmora_linked_files(PDB PDBUTIL OWN_FOLDERS RESULT): what the link that
# wrote PDB (an image's program database) took code from, other than the
# project's own (files named by a relative path, as the project's objects and
# archives are, or lying in one of OWN_FOLDERS, the sources and build
# folders): each object file it loaded, which is linked whole, and each member
# of an archive that it included, as "FILE" or "FILE(MEMBER)", read from the
# PDB's list of modules (one for each object and archive member of the link,
# with the path of the file it came from) with PDBUTIL (llvm-pdbutil). Each
# FILE is an absolute path without "..", sorted.
function(velmora_linked_files pdb pdbutil own_folders result)
  execute_process(COMMAND ${pdbutil} dump -modules ${pdb}
    OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${text}")
  set(linked "")
  set(module "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^Mod [0-9]+ \\| `(.*)`:$")
      set(module "${CMAKE_MATCH_1}")
      continue()
    elseif(NOT line MATCHES "^Obj: `(.*)`:$" OR module STREQUAL "")
      continue()
    endif()
    set(file "${CMAKE_MATCH_1}")
    if(file STREQUAL module)
      set(entry "${file}")
    else()
      cmake_path(GET module FILENAME member)
      set(entry "${file}(${member})")
    endif()
    set(module "")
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
      list(APPEND linked "${entry}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  list(SORT linked)
  set(${result} "${linked}" PARENT_SCOPE)
endfunction()

# velmora_linked_entry(ENTRY FILE MEMBER): the file and the archive member
# (empty for an object file) of one entry of velmora_linked_files().
function(velmora_linked_entry entry file member)
  string(REGEX MATCH "^([^(]*)(\\((.*)\\))?$" matched "${entry}")
  set(${file} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${member} "${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

# velmora_linked_entry_files(ENTRIES RESULT): the files of ENTRIES (of
# velmora_linked_files()), each once.
function(velmora_linked_entry_files entries result)
  set(files "")
  foreach(entry IN LISTS entries)
    velmora_linked_entry("${entry}" file member)
    list(APPEND files "${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${result} "${files}" PARENT_SCOPE)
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
