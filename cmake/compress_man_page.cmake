# cmake -DSOURCE=page -DOUTPUT=page.gz -DVERSION=x.y.z -P compress_man_page.cmake
# The page's .TH names "koble <version>" as its source; the installed page
# gets the release's version there, then gzip -9n (no name, no time stamp, so
# the same page gives the same bytes).
file(READ ${SOURCE} text)
string(REGEX REPLACE "(\\.TH [^\n]*\")koble [^\"]*\"" "\\1koble ${VERSION}\"" text "${text}")
set(plain ${OUTPUT}.plain)
file(WRITE ${plain} "${text}")
execute_process(COMMAND gzip -9n -c ${plain} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
file(REMOVE ${plain})
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${SOURCE}: ${status}")
endif()
