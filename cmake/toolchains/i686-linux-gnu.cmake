# i686 Linux, cross-compiled with Debian's g++-i686-linux-gnu and run under
# qemu-i386:  cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TD_CROSS_TRIPLE i686-linux-gnu)
set(TD_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
