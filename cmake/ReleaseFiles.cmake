# What the release's archives share (ReleaseTree.cmake, ReleaseZip.cmake).

# velmora_release_time(SOURCE RESULT): the release's time, in seconds since
# 1970: SOURCE_DATE_EPOCH when it is set (to something), else the time of the
# last commit of the checkout SOURCE.
function(velmora_release_time source result)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(time $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(
      COMMAND git -C ${source} log -1 --format=%ct
      OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR time STREQUAL "")
      message(FATAL_ERROR "${source} is not a git checkout, "
        "so the release has no commit time: set SOURCE_DATE_EPOCH to the time "
        "(seconds since 1970) that its files should carry")
    endif()
  endif()
  if(NOT time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${time}', not a number of "
      "seconds since 1970: set it to one, or unset it to use the commit's time")
  endif()
  set(${result} ${time} PARENT_SCOPE)
endfunction()

# velmora_seal_tree(TREE TIME): TREE's SHA256SUMS lists every other file of it
# with its SHA-256, in sha256sum's form, so that `sha256sum -c SHA256SUMS`
# checks the unpacked tree; then every file gets TIME and fixed permissions
# (0644, folders 0755).
function(velmora_seal_tree tree time)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  list(REMOVE_ITEM files SHA256SUMS)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(SHA256 ${tree}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/SHA256SUMS "${sums}")

  file(CHMOD_RECURSE ${tree}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(TRANSFORM files PREPEND ${tree}/)
  execute_process(COMMAND touch --date=@${time} ${files} ${tree}/SHA256SUMS
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# velmora_zip_tree(STAGING TOP ZIP): makes ZIP afresh of the folder TOP of
# STAGING, the same, byte for byte, for the same tree wherever it is made:
# Info-ZIP's zip takes the files in the order of the bytes of their names,
# with -X no owner and no extra times (only each file's time, in UTC) and with
# -D no folder entries.
function(velmora_zip_tree staging top zip)
  find_program(zip_program zip)
  if(NOT zip_program)
    message(FATAL_ERROR "making the release's zips needs Info-ZIP's zip, "
      "which is not on PATH: install it (Debian's package zip; scripts/setup "
      "does)")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${staging}
    ${staging}/${top}/*)
  list(SORT files)
  list(JOIN files "\n" names)
  file(WRITE ${staging}/${top}.files "${names}\n")
  file(REMOVE ${zip})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${zip_program} -X -D -q -@ ${zip}
    INPUT_FILE ${staging}/${top}.files WORKING_DIRECTORY ${staging}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
