# cmake -DSOURCE=README.md -DOUTPUT=file -P user_readme.cmake
# The README as the package installs it: what only the source tree has (the
# build, the tests, the builders' documents, the scripts) is left out, between
# the lines "<!-- source tree -->" and "<!-- /source tree -->"; what only the
# installed copy says stands in a comment "<!-- installed:" ... "-->", whose
# two lines are dropped.
file(READ ${SOURCE} text)
string(REGEX REPLACE "<!-- source tree -->\n([^<]|<[^!]|<![^-]|<!-[^-]|<!--[^ ]|<!-- [^/])*<!-- /source tree -->\n" ""
       text "${text}")
string(REGEX REPLACE "<!-- installed:\n(([^-]|-[^-]|--[^>])*)-->\n" "\\1" text "${text}")
if(text MATCHES "<!-- (source tree|installed:)")
  message(FATAL_ERROR "${SOURCE}: a marker without its end")
endif()
file(WRITE ${OUTPUT} "${text}")
