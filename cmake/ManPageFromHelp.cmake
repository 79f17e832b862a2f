# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME="one-line description" -DINCLUDE=page.h2m
#       -DPAGE=out.1 -P ManPageFromHelp.cmake
# A program's manual page: help2man reads its --help and --version and adds the sections of
# the include file; the help's closing "Exit status:" table, which help2man would leave as a
# subsection of OPTIONS, is made the EXIT STATUS section that manual pages have.
cmake_minimum_required(VERSION 3.25)

# help2man's own pointer to a Texinfo manual does not apply.
execute_process(COMMAND "${HELP2MAN}" --no-info "--name=${NAME}" "--include=${INCLUDE}"
                        "--output=${PAGE}.new" "${PROGRAM}"
                RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${PAGE}.new")
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ "${PAGE}.new" roff)
file(REMOVE "${PAGE}.new")
string(FIND "${roff}" "\n.SS \"Exit status:\"\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} --help has no \"Exit status:\" table")
endif()
string(REPLACE "\n.SS \"Exit status:\"\n" "\n.SH \"EXIT STATUS\"\n" roff "${roff}")
file(WRITE "${PAGE}" "${roff}")
