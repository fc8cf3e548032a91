# The documents of the unpacked release RELEASE (every .md under it) name the
# folder the zip unpacks as, RELEASE's own name, wherever they name a release
# folder (velmora-<version>-win32), each of their relative links leads to a
# file in the release, and its README lists what it holds.
#   cmake -DRELEASE= -P release-documents.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MarkdownSection.cmake)

get_filename_component(name ${RELEASE} NAME)
file(GLOB_RECURSE documents RELATIVE ${RELEASE} ${RELEASE}/*.md)
if(documents STREQUAL "")
  message(FATAL_ERROR "${RELEASE} holds no documents")
endif()
set(faults "")
foreach(document IN LISTS documents)
  file(READ ${RELEASE}/${document} text)
  string(REGEX MATCHALL "velmora-[0-9][0-9.]*-win32" folders "${text}")
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    if(NOT folder STREQUAL name)
      string(APPEND faults "\n  ${document} names ${folder}, not ${name}")
    endif()
  endforeach()

  get_filename_component(base ${RELEASE}/${document} DIRECTORY)
  # "](" marks a link's target; the marker keeps square brackets, which a
  # CMake list does not split inside, out of the list of targets.
  string(REPLACE "](" "<link>" marked "${text}")
  string(REGEX MATCHALL "<link>[^)#]*" links "${marked}")
  foreach(link IN LISTS links)
    string(REPLACE "<link>" "" target "${link}")
    if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS ${base}/${target})
      string(APPEND faults "\n  ${document} links to ${target}, not in it")
    endif()
  endforeach()
endforeach()
# The README's list of what the release holds ("    PATH   what it is" lines
# under "## What is in it") and the release itself agree: every PATH is there,
# and every file is a PATH or lies in a folder PATH/.
velmora_markdown_section(listing ${RELEASE}/share/doc/velmora/README.md
  "## What is in it")
string(REGEX MATCHALL "\n    [^ \n]+" listed "${listing}")
list(TRANSFORM listed REPLACE "^\n    " "")
foreach(path IN LISTS listed)
  if(NOT EXISTS ${RELEASE}/${path})
    string(APPEND faults "\n  the README lists ${path}, which is not there")
  endif()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${RELEASE}
  ${RELEASE}/*)
foreach(file IN LISTS files)
  set(found FALSE)
  foreach(path IN LISTS listed)
    string(FIND "${file}" "${path}" at)
    if(file STREQUAL path OR (path MATCHES "/$" AND at EQUAL 0))
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    string(APPEND faults "\n  the README does not list ${file}")
  endif()
endforeach()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The release's documents:${faults}")
endif()
