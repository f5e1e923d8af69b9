# Makes the portable folder Quillmere/ and its zip. Run with cmake -P and:
#   EXE (the packaged Quillmere.exe), CLI (quillmere-cli.exe, optional),
#   SRC (the source tree), OUT (folder that receives Quillmere/ and the
#   zip), VERSION, OBJCOPY (the toolchain's objcopy, optional).
#
# The programs ship stripped. Their debug information stays beside the
# package, outside the folder and the zip (OUT/Quillmere.debug,
# OUT/quillmere-cli.debug): enough to turn a crash log's module+offset into
# a function and a source line (README.md, "Crash logs").
set(root "${OUT}/Quillmere")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/_internal/licencas")

function(ship_program from name)
  if(NOT OBJCOPY)
    file(COPY_FILE "${from}" "${root}/${name}.exe")
    return()
  endif()
  execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${from}" "${OUT}/${name}.debug"
                  RESULT_VARIABLE kept)
  # The link names the debug file and carries its checksum, so a debugger
  # finds it when it is put beside the exe.
  execute_process(COMMAND "${OBJCOPY}" --strip-all "--add-gnu-debuglink=${OUT}/${name}.debug"
                          "${from}" "${root}/${name}.exe"
                  WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE stripped)
  if(NOT kept EQUAL 0 OR NOT stripped EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${from}")
  endif()
endfunction()

ship_program("${EXE}" Quillmere)
if(CLI)
  ship_program("${CLI}" quillmere-cli)
endif()

# Text for Notepad: CR LF line endings.
function(copy_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

copy_text("${SRC}/package/LEIA-ME.txt" "${root}/_internal/LEIA-ME.txt")
copy_text("/usr/share/doc/libz-mingw-w64-dev/copyright" "${root}/_internal/licencas/zlib.txt")
copy_text("/usr/share/doc/mingw-w64-common/copyright" "${root}/_internal/licencas/mingw-w64.txt")
copy_text("/usr/share/doc/gcc-mingw-w64-base/copyright" "${root}/_internal/licencas/gcc-runtime.txt")

set(zip "${OUT}/Quillmere-${VERSION}-win64.zip")
file(REMOVE "${zip}")
execute_process(COMMAND zip -q -r -9 -X "${zip}" Quillmere WORKING_DIRECTORY "${OUT}"
                RESULT_VARIABLE zip_result)
if(NOT zip_result EQUAL 0)
  message(FATAL_ERROR "zip failed")
endif()

file(GLOB_RECURSE files "${root}/*")
set(unpacked 0)
foreach(f ${files})
  file(SIZE "${f}" size)
  math(EXPR unpacked "${unpacked} + ${size}")
endforeach()
file(SIZE "${zip}" zipped)
message(STATUS "package: ${zip}")
message(STATUS "package: zip ${zipped} bytes, unpacked folder ${unpacked} bytes (goal: zip under 2097152)")
