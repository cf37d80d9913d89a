# Makes t530-sim's manual page from its --help text: run as
# cmake -DPROGRAM=<t530-sim> -DOUTPUT=<t530-sim.1> -DVERSION=<version> -P manpage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# roff reads a line starting with "." or "'" as a request, and "\" as an escape.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
file(WRITE ${OUTPUT} ".TH T530-SIM 1 \"\" \"t530-sim ${VERSION}\" \"User Commands\"\n"
                     ".SH NAME\nt530-sim \\- the simulated T530 bench over raw SCPI sockets\n"
                     ".SH DESCRIPTION\n.nf\n${help}.fi\n")
