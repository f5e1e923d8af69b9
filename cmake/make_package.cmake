# Makes the portable folder Quillmere/ and its zip. Run with cmake -P and:
#   EXE (the packaged Quillmere.exe), CLI (quillmere-cli.exe, optional),
#   SRC (the source tree), OUT (folder that receives Quillmere/ and the
#   zip), VERSION.
set(root "${OUT}/Quillmere")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/_internal/licencas")
file(COPY_FILE "${EXE}" "${root}/Quillmere.exe")
if(CLI)
  file(COPY_FILE "${CLI}" "${root}/quillmere-cli.exe")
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
