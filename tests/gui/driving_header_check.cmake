# Fails when a source of the program includes the kit's testing interface
# (gui/testing/): only the kit's backends, which define what it declares,
# and the tests may. A window that could drive its own controls, or a
# product header that carried the test hooks, would let a test's shortcut
# into the program. Run as: cmake -DSRC=<the src folder> -P <this file>
if(NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "SRC must name the src folder, not '${SRC}'")
endif()
file(GLOB_RECURSE sources RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp" "${SRC}/*.c")
set(offenders "")
foreach(source ${sources})
  if(source MATCHES "^gui/(qt|win32|testing)/")
    continue()
  endif()
  file(STRINGS "${SRC}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]gui/testing/")
  if(includes)
    list(APPEND offenders "${source}")
  endif()
endforeach()
list(LENGTH sources count)
if(count LESS 50)
  message(FATAL_ERROR "only ${count} sources found under ${SRC}: the wrong folder?")
endif()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "the kit's testing interface is included by the program:\n  ${shown}")
endif()
message(STATUS "${count} sources, none of the program's includes gui/testing/")
