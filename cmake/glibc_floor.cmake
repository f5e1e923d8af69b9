# quillmere_glibc_floor(TARGET): TARGET, a program, carries its C++ runtime
# (libstdc++ linked in; libgcc_s stays the system's, which every Debian has
# had for long) and uses no glibc function newer than 2.31, the C library
# of Debian 11 (src/platform/glibc_floor.c says how). After the link, a
# check fails the build when the program still asks for a newer version.
add_library(quillmere_glibc_floor OBJECT ${PROJECT_SOURCE_DIR}/src/platform/glibc_floor.c)

set(QUILLMERE_GLIBC_FLOOR_WRAPPED
  __libc_start_main
  pthread_create pthread_join pthread_detach pthread_once pthread_key_create
  __pthread_key_create pthread_key_delete pthread_getspecific pthread_setspecific
  pthread_rwlock_rdlock pthread_rwlock_wrlock pthread_rwlock_unlock pthread_cond_clockwait
  pthread_mutex_clocklock
  sem_init sem_destroy sem_wait sem_post sem_clockwait sem_timedwait
  stat lstat fstat fstatat stat64 lstat64 fstat64 fstatat64
  posix_spawn_file_actions_addclosefrom_np arc4random)

function(quillmere_glibc_floor target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:quillmere_glibc_floor>)
  set(wraps)
  foreach(name ${QUILLMERE_GLIBC_FLOOR_WRAPPED})
    list(APPEND wraps "LINKER:--wrap=${name}")
  endforeach()
  # The old versions of the threads functions and of dlvsym live in these
  # libraries before glibc 2.34 (since then they are empty), so the program
  # names them.
  target_link_options(${target} PRIVATE -static-libstdc++ ${wraps}
    "LINKER:--push-state,--no-as-needed" -l:libpthread.so.0 -l:libdl.so.2 "LINKER:--pop-state")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_glibc_floor.cmake
    VERBATIM)
endfunction()
