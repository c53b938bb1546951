#!/bin/sh
# Builds both filters and runs them on the samples shipped in examples/.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null

echo "== seqconv: a CP437 screen capture converted to UTF-8"
SEQCONVTAB=examples/tables/cp437-to-utf8.tab build/seqconv/seqconv <examples/screen-cp437.txt
