#!/bin/sh
# Builds the programs and runs them on the samples shipped in examples/.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null

echo "== seqconv: a CP437 screen capture converted to UTF-8"
SEQCONVTAB=examples/tables/cp437-to-utf8.tab build/seqconv/seqconv <examples/screen-cp437.txt

echo
echo "== txtclean: the same capture with frames, shading and stray symbols blanked"
build/txtclean/txtclean <examples/screen-cp437.txt

echo
echo "== txtclean with TXTCLEANCHARSET=cp437: the code page's letters are word bytes, so the words stay whole"
TXTCLEANCHARSET=cp437 build/txtclean/txtclean <examples/screen-cp437.txt |
    SEQCONVTAB=examples/tables/cp437-to-utf8.tab build/seqconv/seqconv

echo
echo "== seqconv | txtclean: accented letters spelled in ASCII first, so the words stay whole"
SEQCONVTAB=examples/tables/cp437-to-ascii.tab build/seqconv/seqconv <examples/screen-cp437.txt |
    build/txtclean/txtclean

echo
echo "== seqconv-convert: each sample made UTF-8 by what it is, its line ends kept (shown here as lines)"
for f in examples/screen-cp437.txt examples/sample-mac-roman.txt examples/sample-utf8.txt; do
    build/seqconv-convert/seqconv-convert -v "$f" | tr '\r' '\n' | grep -v '^$' | sed -n 1,4p
done
