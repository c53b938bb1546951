#!/bin/sh
# seqconv-convert.exe under wine against the Linux build, on one tree of
# files of every kind (code pages, Mac CR line ends, UTF-8 with and
# without a byte-order mark, UTF-16 both ways, mojibake, mixed, UTF-8 with
# a stray byte, unsure, binary, a SAUCE record after 0x1A), named with
# spaces, a quote, a leading - and letters that are not ASCII, with a
# link that makes a loop: to a new tree, in place with backups, a second
# run in place, a dry run, and each file to standard output. Results,
# report lines and statuses must be the same byte for byte (the lines in
# the order of the names: the two walks differ in order).
# usage: convert_windows.sh LINUX_SEQCONV_CONVERT WINDOWS_SEQCONV_CONVERT_EXE WINE_COMMAND...
set -u
linux=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
wine_command="$*"

/usr/bin/python3 "$(dirname "$0")/make_kinds.py" "$tmp/tree" --loop
[ -d "$tmp/tree/pages" ] || { echo "FAILED: the tree was not made"; exit 1; }

listing() { (cd "$1" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do printf '%s ' "$f"; cksum <"$f"; done); }

# Runs both builds in the same folder ($tmp/linux, $tmp/windows: copies of
# the tree), each with the same arguments and standard input ($input);
# compares status, standard output, sorted standard error and report,
# and the trees.
input=/dev/null
both() {
    what=$1
    shift
    for side in linux windows; do
        if [ "$side" = linux ]; then
            (cd "$tmp/$side" && "$linux" -j 1 "$@") <"$input" >"$tmp/$side.out" 2>"$tmp/$side.err"
        else
            # shellcheck disable=SC2086  # the wine command's words
            (cd "$tmp/$side" && $wine_command "$exe" -j 1 "$@") <"$input" >"$tmp/$side.out" 2>"$tmp/$side.err"
        fi
        echo $? >"$tmp/$side.status"
        LC_ALL=C sort "$tmp/$side.err" >"$tmp/$side.err.sorted"
        if [ -f "$tmp/$side/report" ]; then LC_ALL=C sort "$tmp/$side/report" >"$tmp/$side.report"; rm "$tmp/$side/report"; else : >"$tmp/$side.report"; fi
    done
    cmp -s "$tmp/linux.status" "$tmp/windows.status" ||
        fail "$what: status $(cat "$tmp/windows.status") on Windows, $(cat "$tmp/linux.status") on Linux: $(head -3 "$tmp/windows.err")"
    cmp -s "$tmp/linux.err.sorted" "$tmp/windows.err.sorted" ||
        fail "$what: Windows says otherwise: $(diff "$tmp/linux.err.sorted" "$tmp/windows.err.sorted" | head -6)"
    cmp -s "$tmp/linux.report" "$tmp/windows.report" ||
        fail "$what: Windows reports otherwise: $(diff "$tmp/linux.report" "$tmp/windows.report" | head -6)"
    cmp -s "$tmp/linux.out" "$tmp/windows.out" || fail "$what: Windows writes other bytes to standard output"
    [ "$(listing "$tmp/linux")" = "$(listing "$tmp/windows")" ] ||
        fail "$what: the trees differ: $(diff "$(listing "$tmp/linux" >"$tmp/l"; echo "$tmp/l")" "$(listing "$tmp/windows" >"$tmp/w"; echo "$tmp/w")" | head -6)"
}

fresh() { for side in linux windows; do rm -rf "${tmp:?}/$side"; mkdir "$tmp/$side"; cp -a "$tmp/tree" "$tmp/$side/tree"; done; }

fresh
both "--out-dir" --out-dir out --report report tree
[ "$(cat "$tmp/windows.status")" = 1 ] || fail "--out-dir: status $(cat "$tmp/windows.status"), not 1 (unsure, stray and binary files)"
grep -q "^\"tree/names/naïve €uro.txt\"	code-page	koi8-r	" "$tmp/windows.report" ||
    fail "--out-dir: no report line for a name that is not ASCII: $(head -3 "$tmp/windows.report")"
[ -f "$tmp/windows/out/tree/utf16/le bom.txt" ] || fail "--out-dir: no result for UTF-16"
[ ! -e "$tmp/windows/out/tree/unsure/two pages.txt" ] || fail "--out-dir: an unsure file written"
listing "$tmp/windows/out" | grep -q "loop" && fail "--out-dir: the link that makes a loop was followed"

fresh
both "--dry-run" --in-place --dry-run tree
[ "$(listing "$tmp/windows/tree")" = "$(listing "$tmp/tree")" ] || fail "--dry-run changed the tree"

fresh
both "--in-place --backup" --in-place --backup --report report tree
[ "$(listing "$tmp/windows/tree")" != "$(listing "$tmp/tree")" ] || fail "--in-place changed nothing"
cmp -s "$tmp/windows/tree/pages/cp437 0.txt.orig" "$tmp/tree/pages/cp437 0.txt" || fail "--backup did not keep the old file"
cmp -s "$tmp/windows/tree/pages/cp437 0.txt" "$tmp/tree/pages/cp437 0.txt" && fail "--in-place left a CP437 file as it was"
[ "$(stat -c %y "$tmp/windows/tree/pages/koi8-r 2.txt")" = "$(stat -c %y "$tmp/tree/pages/koi8-r 2.txt")" ] ||
    fail "--in-place: a file replaced has another modification time: $(stat -c %y "$tmp/windows/tree/pages/koi8-r 2.txt")"
for side in linux windows; do find "$tmp/$side/tree" -name '*.orig' -exec rm {} +; done
before=$(listing "$tmp/windows/tree")
both "a second --in-place" --in-place tree
[ "$(listing "$tmp/windows/tree")" = "$before" ] || fail "a second --in-place over the converted tree changed it"
leftovers=$(find "$tmp/windows" -name '.*.??????' | head -3)
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

fresh
(cd "$tmp/tree" && find . -type f) | LC_ALL=C sort | while IFS= read -r f; do
    both "standard output of $f" "tree/$f"
    input="$tmp/tree/$f"
    both "standard input of $f" -
    input=/dev/null
done

[ "$failed" = 0 ] && echo "seqconv-convert.exe: as the Linux build on every kind of file"
exit "$failed"
