# Cross build for 64-bit ARM Linux (Raspberry Pi OS, Debian arm64) with
# Debian's own cross toolchain (crossbuild-essential-arm64) and the arm64
# libraries of a multiarch system; the programs and the tests run here
# through qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries of the target only: the cross toolchain's own
# folder and the multiarch ones (/usr/lib/aarch64-linux-gnu); programs
# (python3, the test tools) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arm64 loader and libraries are the multiarch ones under /, so qemu
# needs no other root. A test's own children (the console program, the test
# helpers) start through the kernel's binfmt entry for arm64 that
# scripts/setup.sh registers.
find_program(QUILLMERE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(QUILLMERE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMERE_QEMU_AARCH64})
endif()
