#!/bin/sh
# Builds and runs every test: a g++ build and a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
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

echo "== clang++, AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build/test-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILTERS_SANITIZE=ON
