#!/bin/sh
# Builds the program and the whole test suite for another processor with
# Debian's cross compilers, and runs the suite under qemu-user.
#   tools/cross.sh ARCH [CTEST_ARGUMENT...]
# ARCH: aarch64, i686 or s390x (cmake/toolchains/ARCH-linux-gnu.cmake).
# Needs g++-ARCH-linux-gnu, libc6-dev-*-cross, qemu-user and the GoogleTest
# sources in /usr/src/googletest, which are built for ARCH first (once).
# The build goes to build-ARCH (TD_CROSS_DIR to change it), with
# TD_CROSS_JOBS parallel jobs (default 2).
set -eu
cd "$(dirname "$0")/.."
usage() { echo "usage: ${0##*/} aarch64|i686|s390x [CTEST_ARGUMENT...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
arch=$1
shift
case $arch in aarch64 | i686 | s390x) ;; *) usage ;; esac
toolchain=$PWD/cmake/toolchains/$arch-linux-gnu.cmake
build=${TD_CROSS_DIR:-build-$arch}
case $build in /*) ;; *) build=$PWD/$build ;; esac
jobs=${TD_CROSS_JOBS:-2}
gtest=$build-gtest

if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for $arch"
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$gtest/build" -j"$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

echo "== build for $arch"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j"$jobs"
echo "== tests for $arch, under $(sed -n 's/^set(TD_CROSS_QEMU \(.*\))$/\1/p' "$toolchain")"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
