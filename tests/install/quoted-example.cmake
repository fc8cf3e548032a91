# GUIDE shows the file EXAMPLE whole, exactly as the file holds it, in a
# ```LANGUAGE block.
#   cmake -DGUIDE= -DLANGUAGE= -DEXAMPLE= -P quoted-example.cmake
file(READ ${GUIDE} guide)
file(READ ${EXAMPLE} example)
string(FIND "${guide}" "```${LANGUAGE}\n${example}```\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR
    "${GUIDE} does not show ${EXAMPLE} as it is, in a ```${LANGUAGE} block")
endif()
