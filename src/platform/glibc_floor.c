/* Links a program built on a newer system to the C library functions that
 * glibc 2.31 (Debian 11) already had, so that one build of quillmere-cli
 * runs on Debian 11, 12 and 13 and on the Raspberry Pi OS built on each.
 *
 * Newer glibc gave some old functions new symbol versions (the threads
 * functions moved into libc in 2.34, stat became a function of its own in
 * 2.33) and added a few that the C++ runtime uses when they are there. The
 * linker sends every reference to one of them, in this program and in the
 * C++ runtime linked into it, to a __wrap_ function here (-Wl,--wrap, see
 * cmake/glibc_floor.cmake); each calls the version every glibc since the
 * architecture's first still exports, or does the work with what 2.31 has.
 * After the link a check fails the build when any newer version is left.
 *
 * Built without large-file or 64-bit time macros: the plain stat functions
 * here serve callers built without them (the C++ runtime), the *64 ones
 * callers built with them. */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE 1

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <spawn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>

/* The first symbol version of each architecture, and the version of its
 * stat structure that the __xstat family takes (_STAT_VER of the old
 * headers). */
#if defined(__x86_64__)
#define QM_BASE "GLIBC_2.2.5"
#define QM_AT_BASE "GLIBC_2.4"
#define QM_STAT_VER 1
#elif defined(__aarch64__)
#define QM_BASE "GLIBC_2.17"
#define QM_AT_BASE "GLIBC_2.17"
#define QM_STAT_VER 0
#elif defined(__arm__)
#define QM_BASE "GLIBC_2.4"
#define QM_AT_BASE "GLIBC_2.4"
#define QM_STAT_VER 3
#else
#error "glibc_floor.c knows the symbol versions of x86-64, arm64 and armhf only"
#endif

/* QM_OLD(ret, name, version, params, args): __wrap_name calls name@version. */
#define QM_OLD(ret, name, version, params, args)          \
  ret qm_old_##name params;                               \
  __asm__(".symver qm_old_" #name "," #name "@" version); \
  ret __wrap_##name params;                               \
  ret __wrap_##name params {                              \
    return qm_old_##name args;                            \
  }

typedef void* (*qm_thread_fn)(void*);
typedef void (*qm_key_destructor)(void*);
typedef void (*qm_once_fn)(void);

QM_OLD(int, pthread_create, QM_BASE,
       (pthread_t * thread, const pthread_attr_t* attr, qm_thread_fn start, void* arg),
       (thread, attr, start, arg))
QM_OLD(int, pthread_join, QM_BASE, (pthread_t thread, void** result), (thread, result))
QM_OLD(int, pthread_detach, QM_BASE, (pthread_t thread), (thread))
QM_OLD(int, pthread_once, QM_BASE, (pthread_once_t * once, qm_once_fn fn), (once, fn))
QM_OLD(int, pthread_key_create, QM_BASE, (pthread_key_t * key, qm_key_destructor destructor),
       (key, destructor))
QM_OLD(int, __pthread_key_create, QM_BASE, (pthread_key_t * key, qm_key_destructor destructor),
       (key, destructor))
QM_OLD(int, pthread_key_delete, QM_BASE, (pthread_key_t key), (key))
QM_OLD(void*, pthread_getspecific, QM_BASE, (pthread_key_t key), (key))
QM_OLD(int, pthread_setspecific, QM_BASE, (pthread_key_t key, const void* value), (key, value))
QM_OLD(int, pthread_rwlock_rdlock, QM_BASE, (pthread_rwlock_t * lock), (lock))
QM_OLD(int, pthread_rwlock_wrlock, QM_BASE, (pthread_rwlock_t * lock), (lock))
QM_OLD(int, pthread_rwlock_unlock, QM_BASE, (pthread_rwlock_t * lock), (lock))
QM_OLD(int, pthread_cond_clockwait, "GLIBC_2.30",
       (pthread_cond_t * cond, pthread_mutex_t* mutex, clockid_t clock,
        const struct timespec* deadline),
       (cond, mutex, clock, deadline))
QM_OLD(int, pthread_mutex_clocklock, "GLIBC_2.30",
       (pthread_mutex_t * mutex, clockid_t clock, const struct timespec* deadline),
       (mutex, clock, deadline))
QM_OLD(int, sem_init, QM_BASE, (sem_t * sem, int shared, unsigned value), (sem, shared, value))
QM_OLD(int, sem_destroy, QM_BASE, (sem_t * sem), (sem))
QM_OLD(int, sem_wait, QM_BASE, (sem_t * sem), (sem))
QM_OLD(int, sem_post, QM_BASE, (sem_t * sem), (sem))
QM_OLD(int, sem_clockwait, "GLIBC_2.30",
       (sem_t * sem, clockid_t clock, const struct timespec* deadline), (sem, clock, deadline))
QM_OLD(int, sem_timedwait, QM_BASE, (sem_t * sem, const struct timespec* deadline), (sem, deadline))

/* stat and its kin: functions of their own since 2.33, before that inline
 * calls of the __xstat family, which every glibc still exports. */
int qm_old_xstat(int ver, const char* path, struct stat* st);
int qm_old_lxstat(int ver, const char* path, struct stat* st);
int qm_old_fxstat(int ver, int fd, struct stat* st);
int qm_old_fxstatat(int ver, int dir, const char* path, struct stat* st, int flags);
int qm_old_xstat64(int ver, const char* path, struct stat64* st);
int qm_old_lxstat64(int ver, const char* path, struct stat64* st);
int qm_old_fxstat64(int ver, int fd, struct stat64* st);
int qm_old_fxstatat64(int ver, int dir, const char* path, struct stat64* st, int flags);
__asm__(".symver qm_old_xstat,__xstat@" QM_BASE);
__asm__(".symver qm_old_lxstat,__lxstat@" QM_BASE);
__asm__(".symver qm_old_fxstat,__fxstat@" QM_BASE);
__asm__(".symver qm_old_fxstatat,__fxstatat@" QM_AT_BASE);
__asm__(".symver qm_old_xstat64,__xstat64@" QM_BASE);
__asm__(".symver qm_old_lxstat64,__lxstat64@" QM_BASE);
__asm__(".symver qm_old_fxstat64,__fxstat64@" QM_BASE);
__asm__(".symver qm_old_fxstatat64,__fxstatat64@" QM_AT_BASE);

int __wrap_stat(const char* path, struct stat* st);
int __wrap_lstat(const char* path, struct stat* st);
int __wrap_fstat(int fd, struct stat* st);
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags);
int __wrap_stat64(const char* path, struct stat64* st);
int __wrap_lstat64(const char* path, struct stat64* st);
int __wrap_fstat64(int fd, struct stat64* st);
int __wrap_fstatat64(int dir, const char* path, struct stat64* st, int flags);

int __wrap_stat(const char* path, struct stat* st) {
  return qm_old_xstat(QM_STAT_VER, path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
  return qm_old_lxstat(QM_STAT_VER, path, st);
}
int __wrap_fstat(int fd, struct stat* st) {
  return qm_old_fxstat(QM_STAT_VER, fd, st);
}
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags) {
  return qm_old_fxstatat(QM_STAT_VER, dir, path, st, flags);
}
int __wrap_stat64(const char* path, struct stat64* st) {
  return qm_old_xstat64(QM_STAT_VER, path, st);
}
int __wrap_lstat64(const char* path, struct stat64* st) {
  return qm_old_lxstat64(QM_STAT_VER, path, st);
}
int __wrap_fstat64(int fd, struct stat64* st) {
  return qm_old_fxstat64(QM_STAT_VER, fd, st);
}
int __wrap_fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  return qm_old_fxstatat64(QM_STAT_VER, dir, path, st, flags);
}

/* Closing every inherited descriptor in the started child came in 2.34; it
 * is looked up when first asked for. Where the C library lacks it nothing
 * is added: every descriptor this program opens is close-on-exec, so the
 * child still gets only its three standard ones from the program itself. */
typedef int (*qm_closefrom_fn)(posix_spawn_file_actions_t*, int);
/* dlvsym, declared as returning the function's own type (a pointer either
 * way on these architectures) rather than converting a data pointer. */
qm_closefrom_fn qm_old_dlvsym(void* handle, const char* name, const char* version);
__asm__(".symver qm_old_dlvsym,dlvsym@" QM_BASE);
int __wrap_posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t* actions, int from);
int __wrap_posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t* actions, int from) {
  static qm_closefrom_fn found;
  static int looked;
  if (!__atomic_load_n(&looked, __ATOMIC_ACQUIRE)) {
    qm_closefrom_fn f =
        qm_old_dlvsym(RTLD_DEFAULT, "posix_spawn_file_actions_addclosefrom_np", "GLIBC_2.34");
    __atomic_store_n(&found, f, __ATOMIC_RELAXED);
    __atomic_store_n(&looked, 1, __ATOMIC_RELEASE);
  }
  qm_closefrom_fn f = __atomic_load_n(&found, __ATOMIC_RELAXED);
  return f != NULL ? f(actions, from) : 0;
}

/* The C++ runtime's random numbers (std::random_device), from the kernel. */
uint32_t __wrap_arc4random(void);
uint32_t __wrap_arc4random(void) {
  uint32_t value;
  for (;;) {
    const ssize_t got = getrandom(&value, sizeof value, 0);
    if (got == (ssize_t)sizeof value) return value;
    if (got < 0 && errno != EINTR) abort();
  }
}

/* Whether the process has a single thread, which glibc 2.32 began to tell
 * the C++ runtime. Defined here, always "no": the runtime then counts
 * references with atomic operations, as it does with any older glibc. */
char __libc_single_threaded = 0;

/* Start-up. Since 2.34 the start code hands __libc_start_main no
 * constructor function and the C library runs the program's constructors
 * itself; earlier ones expect the function and run none without it. The
 * 2.34 library still runs the function it is given, so one is given here:
 * what the start code of the older libraries ran. */
typedef int (*qm_main_fn)(int, char**, char**);
typedef void (*qm_constructor)(int, char**, char**);
extern qm_constructor __init_array_start[] __attribute__((visibility("hidden")));
extern qm_constructor __init_array_end[] __attribute__((visibility("hidden")));
extern void _init(void);

static void qm_run_constructors(int argc, char** argv, char** envp) {
  _init();
  const size_t count = (size_t)(__init_array_end - __init_array_start);
  for (size_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, envp);
}

int qm_old___libc_start_main(qm_main_fn main_fn, int argc, char** argv, qm_constructor init,
                             void (*fini)(void), void (*rtld_fini)(void), void* stack_end);
__asm__(".symver qm_old___libc_start_main,__libc_start_main@" QM_BASE);
int __wrap___libc_start_main(qm_main_fn main_fn, int argc, char** argv, qm_constructor init,
                             void (*fini)(void), void (*rtld_fini)(void), void* stack_end);
int __wrap___libc_start_main(qm_main_fn main_fn, int argc, char** argv, qm_constructor init,
                             void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
  (void)init;
  (void)fini;
  return qm_old___libc_start_main(main_fn, argc, argv, qm_run_constructors, NULL, rtld_fini,
                                  stack_end);
}
