# Unpacks the release zip ZIP into DIR, made afresh, as its users unpack it.
#   cmake -DZIP= -DDIR= -P unpack-release.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP}
  WORKING_DIRECTORY ${DIR} COMMAND_ERROR_IS_FATAL ANY)
