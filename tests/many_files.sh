#!/bin/sh
# The command lines of docs/many-files.md for many files on one host: xargs with one
# process per core, and GNU parallel (tests/many_hosts.sh runs those for
# many hosts). The files' names hold spaces, quotes, a backslash, a ;
# and a $: every output must equal a single run's.
# usage: many_files.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
if ! command -v parallel >/dev/null; then
    echo "FAILED: GNU parallel is not installed (tests/run-all.sh installs it)"
    exit 1
fi
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
PATH=$tmp/usr/bin:$PATH
table=$tmp/usr/share/seqconv/cp437-to-utf8.tab
names='plain|two words|it'"'"'s|say "hi"|back\slash|a;b|$HOME'
failed=0

make_files() {
    rm -rf "$tmp/files"
    mkdir "$tmp/files"
    printf '%s\n' "$names" | tr '|' '\n' | while IFS= read -r name; do
        cat "$src/examples/screen-cp437.txt" >"$tmp/files/$name.txt"
        printf '%s\r\n' "$name" >>"$tmp/files/$name.txt"
    done
}

check_outputs() {  # what ran
    for f in "$tmp"/files/*.txt; do
        SEQCONVTAB=$table seqconv <"$f" >"$tmp/single"
        if ! cmp -s "$tmp/single" "$f.out"; then
            echo "FAILED: $1: $(basename "$f").out is not what a single run gives"
            failed=1
        fi
    done
    count=$(ls "$tmp/files" | wc -l)
    [ "$count" -eq 14 ] || { echo "FAILED: $1: 14 files expected, $count there"; failed=1; }
}

make_files
(cd "$tmp/files" && find . -name '*.txt' -print0 |
    xargs -0 -P "$(nproc)" -n 1 sh -c "SEQCONVTAB=$table"' seqconv <"$1" >"$1.out"' sh)
check_outputs xargs

make_files
(cd "$tmp/files" && parallel "SEQCONVTAB=$table seqconv <{} >{}.out" ::: *.txt 2>"$tmp/parallel.err") ||
    { echo "FAILED: parallel: $(cat "$tmp/parallel.err")"; failed=1; }
check_outputs "parallel"

[ "$failed" -eq 0 ] && echo "xargs and parallel converted 7 files with spaces and quotes in their names"
exit $failed
