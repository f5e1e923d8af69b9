# Run with cmake -P, OBJDUMP and PROGRAM: fails when PROGRAM asks for a
# glibc symbol version newer than 2.31 or for the C++ runtime library, which
# a build of cmake/glibc_floor.cmake carries inside itself.
execute_process(COMMAND "${OBJDUMP}" -T -p "${PROGRAM}" OUTPUT_VARIABLE dump
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*GLIBC_2\\.(3[2-9]|[4-9][0-9])[^\n]*" newer "${dump}")
string(REGEX MATCHALL "NEEDED +libstdc\\+\\+[^\n]*" cxx "${dump}")
if(newer OR cxx)
  list(JOIN newer "\n" newer)
  message(FATAL_ERROR "${PROGRAM} would not run with glibc 2.31:\n${newer}\n${cxx}\n"
                      "(give src/platform/glibc_floor.c and cmake/glibc_floor.cmake the new names)")
endif()
