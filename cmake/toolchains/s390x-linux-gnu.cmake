# s390x Linux, cross-compiled with Debian's g++-s390x-linux-gnu and run under
# qemu-s390x:  cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TD_CROSS_TRIPLE s390x-linux-gnu)
set(TD_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
