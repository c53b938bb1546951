#!/bin/sh
# Builds and runs every test: a g++ build and a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, then
# a bounded run of the fuzz targets (FUZZ_SECONDS each, default 60).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DFILTERS_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== g++, Release"
run_suite build/test-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release

echo "== the benchmark, on a small corpus, to show that it runs"
python3 bench/bench.py --build build/test-gcc --mib 2 --big-mib 4 --runs 1

echo "== clang++, AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build/test-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILTERS_SANITIZE=ON

echo "== clang++, libFuzzer targets, ${FUZZ_SECONDS:-60} s each"
cmake -S . -B build/test-fuzz -G Ninja -DFILTERS_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILTERS_FUZZ=ON -DFILTERS_TESTS=OFF >/dev/null
cmake --build build/test-fuzz -j "$jobs"
tests/fuzz/run.sh build/test-fuzz "${FUZZ_SECONDS:-60}"
