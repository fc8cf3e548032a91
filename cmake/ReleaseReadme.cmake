# The release's own README (share/doc/velmora/README.md in the install tree):
# docs/release/README.md.in with the front page's section "What it registers"
# in place of @VELMORA_RULE@, so that the rule is written once, in README.md.
# Made at configure time; an edit of either file configures again.
set(velmora_front_page ${PROJECT_SOURCE_DIR}/README.md)
set(velmora_release_readme_in ${PROJECT_SOURCE_DIR}/docs/release/README.md.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${velmora_front_page} ${velmora_release_readme_in})

file(READ ${velmora_front_page} front_page)
string(FIND "${front_page}" "\n## What it registers\n" rule_start)
if(rule_start EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## What it registers\"")
endif()
math(EXPR rule_start "${rule_start} + 1")
string(SUBSTRING "${front_page}" ${rule_start} -1 rule)
string(FIND "${rule}" "\n## " rule_end)
string(SUBSTRING "${rule}" 0 ${rule_end} VELMORA_RULE)
configure_file(${velmora_release_readme_in}
  ${PROJECT_BINARY_DIR}/release/README.md @ONLY)
