# What a cross build for a Debian multiarch target needs, for a toolchain
# file that has set QUILLMERE_CROSS_TRIPLET (the GNU triplet, which is also
# Debian's multiarch folder name), QUILLMERE_CROSS_PROCESSOR and
# QUILLMERE_CROSS_QEMU (the qemu user-mode program for the target, without
# its -static ending): Debian's own cross toolchain
# (crossbuild-essential-<arch>) and the target's libraries installed as
# multiarch packages; the programs and the tests run here through qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLMERE_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLMERE_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${QUILLMERE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLMERE_CROSS_TRIPLET}-g++)

# Headers and libraries of the target only: the cross toolchain's own
# folder and the multiarch ones (/usr/lib/<triplet>); programs (python3,
# the test tools) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMERE_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's loader and libraries are the multiarch ones under /, so qemu
# needs no other root. A test's own children (the console program, the test
# helpers) start through the kernel's binfmt entry for the target that
# scripts/setup.sh registers.
find_program(QUILLMERE_CROSS_EMULATOR NAMES ${QUILLMERE_CROSS_QEMU}-static ${QUILLMERE_CROSS_QEMU})
if(QUILLMERE_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMERE_CROSS_EMULATOR})
endif()
