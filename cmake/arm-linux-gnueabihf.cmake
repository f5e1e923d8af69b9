# Cross build for 32-bit ARM Linux with hardware floating point (the 32-bit
# Raspberry Pi OS, Debian armhf) with Debian's own cross toolchain
# (crossbuild-essential-armhf) and the armhf libraries of a multiarch
# system; the programs and the tests run here through qemu's user-mode
# emulation. Large files and 64-bit file numbers are the project's own
# concern (CMakeLists.txt, for every 32-bit target).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Headers and libraries of the target only: the cross toolchain's own
# folder and the multiarch ones (/usr/lib/arm-linux-gnueabihf); programs
# (python3, the test tools) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The armhf loader and libraries are the multiarch ones under /, so qemu
# needs no other root. A test's own children (the console program, the test
# helpers) start through the kernel's binfmt entry for arm that
# scripts/setup.sh registers.
find_program(QUILLMERE_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(QUILLMERE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMERE_QEMU_ARM})
endif()
