# Runs the commands that a guide gives, as its reader runs them: every ```sh
# block of the section SECTION (its heading line, e.g. "## With MinGW") of
# GUIDE, in order, with sh -e, in FOLDER, made afresh to hold, when RELEASE is
# given, the unpacked release RELEASE under its own name (a link) and, when
# COPY_FROM is given, that file as COPY_TO. A command that fails fails the test.
#   cmake -DGUIDE= -DSECTION= -DFOLDER= [-DRELEASE=] [-DCOPY_FROM= -DCOPY_TO=]
#         -P guide-commands.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MarkdownSection.cmake)
velmora_markdown_section(section ${GUIDE} "${SECTION}")

set(commands "")
string(FIND "${section}" "\n```sh\n" open)
while(NOT open EQUAL -1)
  math(EXPR open "${open} + 7")
  string(SUBSTRING "${section}" ${open} -1 section)
  string(FIND "${section}" "\n```" close)
  string(SUBSTRING "${section}" 0 ${close} block)
  string(APPEND commands "${block}\n")
  string(SUBSTRING "${section}" ${close} -1 section)
  string(FIND "${section}" "\n```sh\n" open)
endwhile()
if(commands STREQUAL "")
  message(FATAL_ERROR "${GUIDE}, \"${SECTION}\": no ```sh block")
endif()

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
if(DEFINED RELEASE)
  get_filename_component(release_name ${RELEASE} NAME)
  file(CREATE_LINK ${RELEASE} ${FOLDER}/${release_name} SYMBOLIC)
endif()
if(DEFINED COPY_FROM)
  file(COPY_FILE ${COPY_FROM} ${FOLDER}/${COPY_TO})
endif()
file(WRITE ${FOLDER}/guide-commands.sh "${commands}")
message(STATUS "In ${FOLDER}, from ${GUIDE}, \"${SECTION}\":\n${commands}")
execute_process(COMMAND sh -e guide-commands.sh
  WORKING_DIRECTORY ${FOLDER} COMMAND_ERROR_IS_FATAL ANY)
