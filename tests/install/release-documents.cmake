# The documents of the unpacked release RELEASE (every .md under it) name the
# folder the zip unpacks as, RELEASE's own name, wherever they name a release
# folder (velmora-<version>-win32), and each of their relative links leads to
# a file in the release.
#   cmake -DRELEASE= -P release-documents.cmake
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
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "The release's documents:${faults}")
endif()
