# Import libraries that load their DLL on the first call rather than when
# the program starts. The program needs WinHTTP and bcrypt only for a
# download, WinMM only for a preview and the shell's COM objects only for a
# file dialog; under wine each DLL loaded at start-up costs milliseconds
# before the window can show. The helper that resolves the calls,
# __delayLoadHelper2, comes with MinGW-w64's runtime.
#
# quillmere_delay_import(<name> <dll> <function>...) makes the imported
# library <name> exporting the functions listed, and nothing else: a call to
# a function missing here fails the link, never the program.
find_program(QUILLMERE_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool x86_64-w64-mingw32-dlltool
             REQUIRED)

function(quillmere_delay_import name dll)
  set(dir ${CMAKE_BINARY_DIR}/delay_imports)
  set(def ${dir}/${name}.def)
  set(lib ${dir}/lib${name}.a)
  list(JOIN ARGN "\n" exports)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  execute_process(
    COMMAND ${QUILLMERE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${lib}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dlltool could not make the delay-load library for ${dll}")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${lib})
endfunction()
