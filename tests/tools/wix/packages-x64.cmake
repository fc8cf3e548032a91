# The x64 test packages that velmora_wxi_x64_test installs: CASES (cases-x64.wxs)
# built with wixl -a x64 against the unpacked release RELEASE's velmora.wxi,
# then the rollback action's type set with msibuild, as the guide says, in
# FOLDER/cases-x64, made afresh to hold the source, pavex.exe (PROGRAM) and the
# release under its own name:
#   cases-x64/version1.msi   the product
#   cases-x64/fails.msi      with an action after the registration that fails
#   cmake -DWIXL= -DMSIBUILD= -DCASES= -DPROGRAM= -DRELEASE= -DFOLDER=
#         -P packages-x64.cmake
set(folder ${FOLDER}/cases-x64)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
get_filename_component(release_name ${RELEASE} NAME)
file(CREATE_LINK ${RELEASE} ${folder}/${release_name} SYMBOLIC)
file(COPY_FILE ${CASES} ${folder}/cases.wxs)
file(COPY_FILE ${PROGRAM} ${folder}/pavex.exe)

foreach(package IN ITEMS version1 fails)
  set(options "")
  if(package STREQUAL "fails")
    set(options -D FailAfterRegistration=yes)
  endif()
  execute_process(
    COMMAND ${WIXL} -a x64 -I ${release_name}/share/velmora/wix ${options}
      -o ${package}.msi cases.wxs
    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${folder})
  execute_process(
    COMMAND ${MSIBUILD} ${package}.msi -q
      "UPDATE CustomAction SET Type = 3329 WHERE Action = 'VelmoraRegisterRollback'"
    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${folder})
endforeach()
