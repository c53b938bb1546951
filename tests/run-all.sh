#!/bin/sh
# Builds and runs every test: a g++ build, the same with the portable byte
# loops instead of the SSE2 ones, and a clang build with AddressSanitizer
# and UndefinedBehaviorSanitizer, warnings as errors; the Windows build
# under wine (tests/windows.sh); the WebAssembly build, its npm package
# and its web page in chromium (tests/web.sh); a build and install
# without GoogleTest;
# then a bounded run of the fuzz targets (FUZZ_SECONDS each, default 60).
# About 12 minutes on 15 processors, 4 of them fuzzing.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The install test renders the manual pages with groff and man, the
# package test runs lintian and dpkg-shlibdeps, the many-hosts test GNU
# parallel, the benchmark /usr/bin/time, the ASCII tables' test Python's
# unidecode (in Debian's folder, for a Python of its own too), the letter
# pairs' test the translations they are made from: Debian packages,
# installed when missing.
missing=
command -v lintian >/dev/null || missing="$missing lintian"
command -v dpkg-shlibdeps >/dev/null || missing="$missing dpkg-dev"
command -v parallel >/dev/null || missing="$missing parallel"
# the test hosts of tests/many_hosts.sh, and GNU parallel's copies
[ -x /usr/sbin/sshd ] || missing="$missing openssh-server"
command -v ssh >/dev/null || missing="$missing openssh-client"
command -v rsync >/dev/null || missing="$missing rsync"
command -v ip >/dev/null || missing="$missing iproute2"
command -v capsh >/dev/null || missing="$missing libcap2-bin"
[ -x /usr/bin/time ] || missing="$missing time"
command -v groff >/dev/null || missing="$missing groff"
command -v man >/dev/null || missing="$missing man-db"
python3 -c 'import sys; sys.path.append("/usr/lib/python3/dist-packages"); import unidecode' 2>/dev/null ||
    missing="$missing python3-unidecode"
# seqconv-guess's letter pairs are made from the translations of these.
for package in libgtk2.0-common libglib2.0-data libgdk-pixbuf2.0-common at-spi2-common shared-mime-info \
    xdg-user-dirs iso-codes; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
# shellcheck disable=SC2086  # one word per package
tests/install-debian.sh $missing

run_suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DFILTERS_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== g++, Release"
run_suite build/test-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release

echo "== many hosts: the lines of docs/many-files.md on test hosts in network namespaces"
sh tests/many_hosts.sh build/test-gcc .

echo "== the benchmark, on a small corpus, to show that it runs"
python3 bench/bench.py --build build/test-gcc --mib 2 --big-mib 4 --runs 1

echo "== g++, the portable byte loops instead of the SSE2 ones"
run_suite build/test-scalar -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DFILTERS_SCALAR=ON

tests/windows.sh

tests/web.sh build/test-gcc

echo "== without GoogleTest: the programs build and install"
cmake -S . -B build/test-no-gtest -G Ninja -DFILTERS_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON |
    grep "Tests: not built"
cmake --build build/test-no-gtest -j "$jobs"
rm -rf build/test-no-gtest/prefix
cmake --install build/test-no-gtest --prefix "$PWD/build/test-no-gtest/prefix" >/dev/null
for f in bin/seqconv bin/txtclean bin/seqconv-table share/man/man1/seqconv.1.gz share/seqconv/cp437-to-utf8.tab; do
    test -f "build/test-no-gtest/prefix/$f"
done
echo "built and installed without GoogleTest"

echo "== clang++, AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build/test-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILTERS_SANITIZE=ON

echo "== clang++, libFuzzer targets, ${FUZZ_SECONDS:-60} s each"
cmake -S . -B build/test-fuzz -G Ninja -DFILTERS_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILTERS_FUZZ=ON -DFILTERS_TESTS=OFF >/dev/null
cmake --build build/test-fuzz -j "$jobs"
tests/fuzz/run.sh build/test-fuzz "${FUZZ_SECONDS:-60}"
