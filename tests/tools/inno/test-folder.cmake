# Lays out FOLDER, afresh, for velmora_iss_test:
#   example/        as the section SECTION of GUIDE says: the unpacked release
#                   RELEASE under its own name (a link), pavex.exe (PROGRAM),
#                   what the section's ```bat block copies, and the arguments
#                   of its ISCC.exe command, one a line, in iscc-arguments.txt
#                   for the test to run ISCC with
#   example-user/   the same, with the script's [Setup] lines that the
#                   section's per-user ```iss block changes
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

# The lines of the first ```LANGUAGE block of the text in the variable
# section, as a list in lines; section keeps the text after the block.
macro(next_block lines language)
  string(FIND "${section}" "\n```${language}\n" open)
  if(open EQUAL -1)
    message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": no ```${language} block "
      "where the test looks for one")
  endif()
  string(LENGTH "\n```${language}\n" fence)
  math(EXPR open "${open} + ${fence}")
  string(SUBSTRING "${section}" ${open} -1 section)
  string(FIND "${section}" "\n```" close)
  string(SUBSTRING "${section}" 0 ${close} block)
  string(SUBSTRING "${section}" ${close} -1 section)
  string(REPLACE "\n" ";" ${lines} "${block}")
endmacro()

# The section's first ```bat block: "copy FILE ." lines and one
# "ISCC.exe ARGUMENT..." line, arguments without spaces.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/MarkdownSection.cmake)
velmora_markdown_section(section ${GUIDE} "${SECTION}")
next_block(commands bat)
set(arguments "")
foreach(command IN LISTS commands)
  if(command MATCHES "^copy ([^ ]+) \\.$")
    string(REPLACE "\\" "/" file ${CMAKE_MATCH_1})
    get_filename_component(name ${file} NAME)
    file(COPY_FILE ${FOLDER}/example/${file} ${FOLDER}/example/${name})
    if(name MATCHES "\\.iss$")
      set(script ${name})
    endif()
  elseif(command MATCHES "^ISCC\\.exe (.+)$")
    string(REPLACE " " "\n" arguments "${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": a command that the test "
      "does not run: ${command}")
  endif()
endforeach()
if(arguments STREQUAL "")
  message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": no ISCC.exe command")
endif()
file(WRITE ${FOLDER}/example/iscc-arguments.txt "${arguments}")

# The per-user form: the section's ```iss block after the commands, [Setup]
# lines that take the place of the script's lines of the same directives, in
# example-user/, laid out as example/ is.
next_block(settings iss)
file(READ ${FOLDER}/example/${script} text)
foreach(setting IN LISTS settings)
  string(REGEX MATCH "^[A-Za-z]+=" directive "${setting}")
  string(REGEX MATCH "\n${directive}[^\n]*" replaced "${text}")
  if(directive STREQUAL "" OR replaced STREQUAL "")
    message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": the per-user line "
      "${setting} takes the place of no line of ${script}")
  endif()
  string(REPLACE "${replaced}" "\n${setting}" text "${text}")
endforeach()
file(MAKE_DIRECTORY ${FOLDER}/example-user)
file(WRITE ${FOLDER}/example-user/${script} "${text}")
file(CREATE_LINK ${RELEASE} ${FOLDER}/example-user/${release_name} SYMBOLIC)
file(COPY_FILE ${PROGRAM} ${FOLDER}/example-user/pavex.exe)

file(COPY_FILE ${CALLS} ${FOLDER}/calls.iss)
file(COPY_FILE ${OTHER_DLL} ${FOLDER}/other.dll)
file(WRITE ${FOLDER}/not-a-dll.dll "This text is not a DLL.\n")
get_filename_component(compiler ${ISCC} DIRECTORY)
file(CREATE_LINK ${compiler} ${FOLDER}/iscc SYMBOLIC)
file(CREATE_LINK ${PREFIX} ${FOLDER}/velmora SYMBOLIC)
