#!/bin/sh
# The README's recipe (and seqconv-guess(1)'s), t=$(seqconv-guess --table f) && SEQCONVTAB=$t seqconv
# <f >g, as a user runs it: a code page's file is converted; for a file no
# one table converts (ASCII, UTF-8, mojibake), one whose page cannot be
# told, and an install whose table is missing, standard output stays
# empty, the reason is one line on standard error, the status is not 0,
# and g is never made.
# usage: guess_table_recipe.sh SEQCONV_GUESS SEQCONV SOURCE_DIR
set -u
guess=$1 seqconv=$2 ex=$3/examples
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() { echo "FAILED: $*"; failed=1; }

recipe() {  # guesser file: the recipe's status; its output in $tmp/g
    rm -f "$tmp/g"
    t=$("$1" --table "$2" 2>"$tmp/err") && SEQCONVTAB=$t "$seqconv" <"$2" >"$tmp/g"
}

refused() {  # name guesser file status reason
    recipe "$2" "$3"
    status=$?
    [ "$status" -eq "$4" ] || fail "$1: status $status, not $4"
    [ -z "$t" ] || fail "$1: --table printed '$t'"
    [ ! -e "$tmp/g" ] || fail "$1: the output file was made"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "$1: standard error is not one line: $(cat "$tmp/err")"
    grep -q "$5" "$tmp/err" || fail "$1: standard error does not say '$5': $(cat "$tmp/err")"
    [ "$failed" -eq 0 ] && echo "ok: $1"
}

recipe "$guess" "$ex/screen-cp437.txt" || fail "a CP437 screen: the recipe failed: $(cat "$tmp/err")"
[ -s "$tmp/err" ] && fail "a CP437 screen: standard error: $(cat "$tmp/err")"
cmp -s "$tmp/g" "$ex/expected/screen-utf8.txt" || fail "a CP437 screen: not converted as the CP437 table does"
[ -f "$t" ] && echo "ok: a CP437 screen converted by $t"

printf 'Hello, world\n' >"$tmp/ascii.txt"
refused "ASCII" "$guess" "$tmp/ascii.txt" 1 ": ascii, which no table converts"
printf 'caf\303\251 cr\303\250me\n' >"$tmp/utf8.txt"
refused "UTF-8" "$guess" "$tmp/utf8.txt" 1 ": utf-8, which no table converts"
printf 'Caf\303\203\302\251 cr\303\203\302\250me br\303\203\302\273l\303\203\302\251e\n' >"$tmp/mojibake.txt"
refused "UTF-8 read as CP1252" "$guess" "$tmp/mojibake.txt" 1 "mis-decoded as cp1252 1 time"
printf 'na\357ve\n' >"$tmp/unsure.txt"
refused "one byte that two pages read otherwise" "$guess" "$tmp/unsure.txt" 1 " or .*? too few bytes"

# An install whose tables' folder lacks the table: the program copied to
# a bin folder with an empty share/seqconv beside it.
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share/seqconv" && cp "$guess" "$tmp/prefix/bin/seqconv-guess" ||
    fail "cannot make the install"
refused "the table missing" "$tmp/prefix/bin/seqconv-guess" "$ex/screen-cp437.txt" 2 \
    "cp437, but its table $tmp/prefix/share/seqconv/cp437-to-utf8.tab cannot be read"

exit $failed
