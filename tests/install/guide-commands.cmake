# Runs the commands that a guide gives, as its reader runs them: every ```sh
# block of the section SECTION (its heading line, e.g. "## With MinGW") of
# GUIDE, in order, with sh -e, in FOLDER, made afresh to hold, when RELEASE is
# given, the unpacked release RELEASE under its own name (a link), when
# COPY_FROM is given, that file as COPY_TO, and when LINK_FROM is given, a
# link to that folder as LINK_TO. SECTION may be a list of headings, whose
# blocks run in that order. A command that fails fails the test.
#   cmake -DGUIDE= -DSECTION= -DFOLDER= [-DRELEASE=] [-DCOPY_FROM= -DCOPY_TO=]
#         [-DLINK_FROM= -DLINK_TO=] -P guide-commands.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MarkdownSection.cmake)

set(commands "")
foreach(heading IN LISTS SECTION)
  velmora_markdown_section(section ${GUIDE} "${heading}")
  set(found "")
  string(FIND "${section}" "\n```sh\n" open)
  while(NOT open EQUAL -1)
    math(EXPR open "${open} + 7")
    string(SUBSTRING "${section}" ${open} -1 section)
    string(FIND "${section}" "\n```" close)
    string(SUBSTRING "${section}" 0 ${close} block)
    string(APPEND found "${block}\n")
    string(SUBSTRING "${section}" ${close} -1 section)
    string(FIND "${section}" "\n```sh\n" open)
  endwhile()
  if(found STREQUAL "")
    message(FATAL_ERROR "${GUIDE}, \"${heading}\": no ```sh block")
  endif()
  string(APPEND commands "${found}")
endforeach()

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
if(DEFINED RELEASE)
  get_filename_component(release_name ${RELEASE} NAME)
  file(CREATE_LINK ${RELEASE} ${FOLDER}/${release_name} SYMBOLIC)
endif()
if(DEFINED COPY_FROM)
  file(COPY_FILE ${COPY_FROM} ${FOLDER}/${COPY_TO})
endif()
if(DEFINED LINK_FROM)
  get_filename_component(link_folder ${FOLDER}/${LINK_TO} DIRECTORY)
  file(MAKE_DIRECTORY ${link_folder})
  file(CREATE_LINK ${LINK_FROM} ${FOLDER}/${LINK_TO} SYMBOLIC)
endif()
file(WRITE ${FOLDER}/guide-commands.sh "${commands}")
message(STATUS "In ${FOLDER}, from ${GUIDE}, \"${SECTION}\":\n${commands}")
execute_process(COMMAND sh -e guide-commands.sh
  WORKING_DIRECTORY ${FOLDER} COMMAND_ERROR_IS_FATAL ANY)
