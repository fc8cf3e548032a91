# The release's own README (share/doc/velmora/README.md in the install tree):
# docs/release/README.md.in with the front page's section "What it registers"
# in place of @VELMORA_RULE@, so that the rule is written once, in README.md.
# Made at configure time; an edit of either file configures again.
set(velmora_front_page ${PROJECT_SOURCE_DIR}/README.md)
set(velmora_release_readme_in ${PROJECT_SOURCE_DIR}/docs/release/README.md.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${velmora_front_page} ${velmora_release_readme_in})

include(${CMAKE_CURRENT_LIST_DIR}/MarkdownSection.cmake)
velmora_markdown_section(VELMORA_RULE ${velmora_front_page}
  "## What it registers")
configure_file(${velmora_release_readme_in}
  ${PROJECT_BINARY_DIR}/release/README.md @ONLY)
