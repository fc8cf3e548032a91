# velmora_version_resource(TARGET DESCRIPTION): stamps the project's version
# (project(VERSION), the one place it is written) on a Windows binary, so that
# installers that compare file versions, and Explorer, read it:
# - a VERSIONINFO resource: FILEVERSION and PRODUCTVERSION, and the strings
#   FileDescription (DESCRIPTION), FileVersion, ProductVersion, ProductName,
#   InternalName (the target's name), OriginalFilename and LegalCopyright
#   (VELMORA_COPYRIGHT, LICENSE's, and the license's name);
# - the PE image version, major.minor, given to lld as its own /version option
#   (its MinGW driver passes on no --major-image-version); the VERSION
#   property is not set, because CMake, running outside Windows, would also
#   give the program a versioned file name.
function(velmora_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(file_type VFT_DLL)
    set(file_name ${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    set(file_type VFT_APP)
    set(file_name ${target}${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  target_link_options(${target} PRIVATE
    -Wl,-Xlink=-version:${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
endfunction()
