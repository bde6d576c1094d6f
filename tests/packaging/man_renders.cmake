# Renders a manual page with man -l, as a user's man would, and checks that it names
# its program and has a synopsis or description, and the sections a page made with a
# help2man include file must have.
#   -DMAN=man -DPAGE=<page.1.gz> -DNAME=<program> [-DSECTIONS=FILES,EXIT STATUS,...]
execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANPAGER=cat MANWIDTH=80 "${MAN}" -l "${PAGE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE} failed: ${error}")
endif()
string(FIND "${text}" "NAME" has_name)
# man may justify the NAME line: the dash can have more than one space around it.
string(REGEX MATCH "${NAME} +- " summary "${text}")
string(FIND "${text}" "DESCRIPTION" has_description)
if(has_name EQUAL -1 OR NOT summary OR has_description EQUAL -1)
  message(FATAL_ERROR "the page of ${NAME} lacks its NAME line or DESCRIPTION:\n${text}")
endif()
# A section heading stands alone on its line, flush left.
string(REPLACE "," ";" sections "${SECTIONS}")
foreach(section IN LISTS sections)
  string(FIND "${text}" "\n${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the page of ${NAME} lacks its ${section} section:\n${text}")
  endif()
endforeach()
