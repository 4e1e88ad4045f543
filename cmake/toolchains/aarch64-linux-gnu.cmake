# aarch64 Linux, cross-compiled with Debian's g++-aarch64-linux-gnu and run under
# qemu-aarch64:  cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TD_CROSS_TRIPLE aarch64-linux-gnu)
set(TD_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
