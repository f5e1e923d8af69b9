# Cross build for 32-bit ARM Linux with hardware floating point (the 32-bit
# Raspberry Pi OS, Debian armhf). Large files and 64-bit file numbers are
# the project's own concern (CMakeLists.txt, for every 32-bit target).
set(QUILLMERE_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUILLMERE_CROSS_PROCESSOR arm)
set(QUILLMERE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch_cross.cmake)
