# velmora_install_split_debug(FILE [COMPONENT NAME]): the installed FILE (a path
# below the install prefix) ships without debug information. Its DWARF moves
# to FILE.debug, which FILE names with its CRC in a debug link, so that a
# debugger finds it beside FILE. objcopy stamps the PE header of what it writes
# with SOURCE_DATE_EPOCH, else with the time; 0 is what the linker wrote.
function(velmora_install_split_debug file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" COMPONENT "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(CODE "
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
    set(objcopy [[${CMAKE_COMMAND}]] -E env SOURCE_DATE_EPOCH=0
      [[${CMAKE_OBJCOPY}]])
    message(STATUS \"Splitting debug information: \${file}.debug\")
    execute_process(
      COMMAND \${objcopy} --only-keep-debug \${file} \${file}.debug
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND \${objcopy} --strip-all --add-gnu-debuglink=\${file}.debug
        \${file}
      COMMAND_ERROR_IS_FATAL ANY)
  " ${component})
endfunction()
