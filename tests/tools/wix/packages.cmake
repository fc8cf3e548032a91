# The test packages that velmora_wxi_test installs besides the guide's
# example: CASES built with wixl, as each case needs it, in FOLDER/cases, made
# afresh to hold the source, pavex.exe (PROGRAM) and the unpacked release
# RELEASE under its own name, as a package's author lays the folder out.
#   cases/version1.msi   the defaults
#   cases/version2.msi   version 2.0.0, into another folder
#   cases/version2-same-folder.msi
#                        version 2.0.0 into version 1's folder, without
#                        RemoveExistingProducts
#   cases/fails.msi      with an action after the registration that fails
#   cases/refused.msi    with its program installed as Pavex.exe
#   cases/unfixed.msi    the defaults, without the msibuild step
#   cases/table.msi      a product of its own, into Pavex Table, whose actions
#                        take their path from the property VELMORA_CASE_PATH,
#                        as msiexec's command line sets it
# With X64, the x64 packages that velmora_wxi_x64_test installs, in
# FOLDER/cases-x64: a product of its own into C:\Program Files\Pavex Cases x64
#   cases-x64/version1.msi   the product
#   cases-x64/fails.msi      with an action after the registration that fails
#   cmake -DWIXL= -DMSIBUILD= -DCASES= -DPROGRAM= -DRELEASE= -DFOLDER= [-DX64=ON]
#         -P packages.cmake
if(X64)
  set(folder ${FOLDER}/cases-x64)
  set(architecture -a x64 -D X64=yes -D "Folder=Pavex Cases x64"
    -D UpgradeCode=8e3f0c52-6b1d-4a7e-9c24-5d0b7a1e3f86)
else()
  set(folder ${FOLDER}/cases)
  set(architecture "")
endif()
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
get_filename_component(release_name ${RELEASE} NAME)
file(CREATE_LINK ${RELEASE} ${folder}/${release_name} SYMBOLIC)
file(COPY_FILE ${CASES} ${folder}/cases.wxs)
file(COPY_FILE ${PROGRAM} ${folder}/pavex.exe)

# The package as wixl alone writes it.
function(build_with_wixl package)
  execute_process(
    COMMAND ${WIXL} -I ${release_name}/share/velmora/wix ${architecture} ${ARGN}
      -o ${package}.msi cases.wxs
    WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# wixl writes the rollback action as an immediate one; msibuild sets its type,
# as the guide does.
function(build package)
  build_with_wixl(${package} ${ARGN})
  execute_process(
    COMMAND ${MSIBUILD} ${package}.msi -q
      "UPDATE CustomAction SET Type = 3329 WHERE Action = 'VelmoraRegisterRollback'"
    WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

build(version1)
build(fails -D FailAfterRegistration=yes)
if(X64)
  return()
endif()
build(version2 -D ProductVersion=2.0.0 -D "Folder=Pavex Cases 2")
# Windows' RemoveExistingProducts removes the old version with
# UPGRADINGPRODUCTCODE set to the new version's ProductCode; Wine's sets no
# UPGRADINGPRODUCTCODE. This version 2 leaves removing version 1 to the test,
# which sets the property as Windows does.
build(version2-same-folder -D ProductVersion=2.0.0)
execute_process(
  COMMAND ${MSIBUILD} version2-same-folder.msi -q
    "DELETE FROM InstallExecuteSequence WHERE Action = 'RemoveExistingProducts'"
  WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
build(refused -D Program=Pavex.exe)
build(table -D "Folder=Pavex Table" -D "VelmoraPath=[VELMORA_CASE_PATH]"
  -D UpgradeCode=6e0c4f1a-8d2b-4a7e-9c35-1f4b7d2e8a60)
# The guide's msibuild step forgotten.
build_with_wixl(unfixed)
