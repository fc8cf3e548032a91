# Lays out FOLDER, afresh, for velmora_iss_test:
#   example/        as the section SECTION of GUIDE says: the unpacked release
#                   RELEASE under its own name (a link), pavex.exe (PROGRAM),
#                   what the section's ```bat block copies, and the arguments
#                   of each of its ISCC.exe commands, a command a line, in
#                   iscc-commands.txt for the test to run ISCC with
#   calls.iss       CALLS
#   other.dll       OTHER_DLL, a DLL without velmora-inno.dll's entries
#   not-a-dll.dll   a text file
#   iscc/           the folder of the compiler, ISCC
#   velmora/        the install tree, PREFIX
#   cmake -DGUIDE= -DSECTION= -DRELEASE= -DPROGRAM= -DCALLS= -DOTHER_DLL=
#         -DISCC= -DPREFIX= -DFOLDER= -P test-folder.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/example)
get_filename_component(release_name ${RELEASE} NAME)
file(CREATE_LINK ${RELEASE} ${FOLDER}/example/${release_name} SYMBOLIC)
file(COPY_FILE ${PROGRAM} ${FOLDER}/example/pavex.exe)

# The section's first ```bat block: "copy FILE ." lines and "ISCC.exe
# ARGUMENT..." lines, arguments without spaces.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/MarkdownSection.cmake)
velmora_markdown_section(section ${GUIDE} "${SECTION}")
string(FIND "${section}" "\n```bat\n" open)
if(open EQUAL -1)
  message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": no ```bat block")
endif()
math(EXPR open "${open} + 8")
string(SUBSTRING "${section}" ${open} -1 section)
string(FIND "${section}" "\n```" close)
string(SUBSTRING "${section}" 0 ${close} block)
string(REPLACE "\n" ";" commands "${block}")
set(compilations "")
foreach(command IN LISTS commands)
  if(command MATCHES "^copy ([^ ]+) \\.$")
    string(REPLACE "\\" "/" file ${CMAKE_MATCH_1})
    get_filename_component(name ${file} NAME)
    file(COPY_FILE ${FOLDER}/example/${file} ${FOLDER}/example/${name})
  elseif(command MATCHES "^ISCC\\.exe (.+)$")
    string(APPEND compilations "${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": a command that the test "
      "does not run: ${command}")
  endif()
endforeach()
if(compilations STREQUAL "")
  message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": no ISCC.exe command")
endif()
file(WRITE ${FOLDER}/example/iscc-commands.txt "${compilations}")

file(COPY_FILE ${CALLS} ${FOLDER}/calls.iss)
file(COPY_FILE ${OTHER_DLL} ${FOLDER}/other.dll)
file(WRITE ${FOLDER}/not-a-dll.dll "This text is not a DLL.\n")
get_filename_component(compiler ${ISCC} DIRECTORY)
file(CREATE_LINK ${compiler} ${FOLDER}/iscc SYMBOLIC)
file(CREATE_LINK ${PREFIX} ${FOLDER}/velmora SYMBOLIC)
