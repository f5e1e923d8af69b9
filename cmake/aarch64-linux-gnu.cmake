# Cross build for 64-bit ARM Linux (Raspberry Pi OS, Debian arm64).
set(QUILLMERE_CROSS_TRIPLET aarch64-linux-gnu)
set(QUILLMERE_CROSS_PROCESSOR aarch64)
set(QUILLMERE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch_cross.cmake)
