# The README's NSIS example is SCRIPT, shown whole in a ```nsis block, and
# builds as the README says: in FOLDER, made afresh with the script, pavex.exe
# (PROGRAM) and the install tree as velmora/, by the README's command.
#   cmake -DMAKENSIS= -DREADME= -DSCRIPT= -DPROGRAM= -DPREFIX= -DFOLDER=
#         -P readme-example.cmake
file(READ ${README} readme)
file(READ ${SCRIPT} script)
string(FIND "${readme}" "```nsis\n${script}```\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${SCRIPT} as it is")
endif()

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(COPY_FILE ${SCRIPT} ${FOLDER}/pavex-setup.nsi)
file(COPY_FILE ${PROGRAM} ${FOLDER}/pavex.exe)
file(CREATE_LINK ${PREFIX} ${FOLDER}/velmora SYMBOLIC)
execute_process(
  COMMAND ${MAKENSIS} "-X!addincludedir velmora/share/velmora/nsis"
    pavex-setup.nsi
  WORKING_DIRECTORY ${FOLDER} COMMAND_ERROR_IS_FATAL ANY)
