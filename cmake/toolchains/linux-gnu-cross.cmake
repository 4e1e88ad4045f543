# Shared part of the cross toolchains: Debian's cross compilers for
# TD_CROSS_TRIPLE (g++-<triple> and libc6-dev-<arch>-cross), the target's C
# library under /usr/<triple>, and qemu-user to run what is built: CTest,
# gtest_discover_tests and the tests that start the program go through
# CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TD_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TD_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TD_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TD_CROSS_QEMU} -L /usr/${TD_CROSS_TRIPLE})
