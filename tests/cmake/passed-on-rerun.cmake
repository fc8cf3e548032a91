# cmake/passed-on-rerun (PASSED_ON_RERUN) after a ctest run that runs a failed
# test once more, as the windows test preset does, of tests made in FOLDER: it
# lists the one that failed, then passed (flaky), with the last 20 lines of
# its first run's output, its last ones, and lists neither the one that passed
# at once (steady) nor the one that failed twice (broken, which ctest reports
# itself); after a run without a rerun it says "none".
#   cmake -DPASSED_ON_RERUN= -DFOLDER= -P passed-on-rerun.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
# flaky writes 30 lines, the last "flaky fails once", and fails, the first
# time; then it passes.
file(WRITE ${FOLDER}/flaky.sh [[
if [ ! -e flaky-ran ]; then
  : >flaky-ran
  for line in $(seq 1 29); do echo "flaky line $line"; done
  echo "flaky fails once"
  exit 1
fi
echo "flaky passes"
]])
file(WRITE ${FOLDER}/CTestTestfile.cmake "
add_test(flaky sh [[${FOLDER}/flaky.sh]])
add_test(steady [[${CMAKE_COMMAND}]] -E echo steady passes)
add_test(broken [[${CMAKE_COMMAND}]] -E false)
")

function(listed result)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${FOLDER} ${ARGN}
    OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${PASSED_ON_RERUN} ${FOLDER}
    OUTPUT_VARIABLE output COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

listed(rerun --repeat until-pass:2)
set(expected "flaky, whose first run failed; its last lines:\n")
foreach(line RANGE 11 29)
  string(APPEND expected "    flaky line ${line}\n")
endforeach()
string(APPEND expected "    flaky fails once\n")
if(NOT rerun STREQUAL expected)
  message(SEND_ERROR "After a run with reruns, passed-on-rerun says:\n"
    "${rerun}\nnot:\n${expected}")
endif()

file(REMOVE ${FOLDER}/flaky-ran)
listed(once -E flaky)
if(NOT once STREQUAL "none\n")
  message(SEND_ERROR "After a run without reruns, passed-on-rerun says:\n"
    "${once}\nnot: none")
endif()
