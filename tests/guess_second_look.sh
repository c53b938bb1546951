#!/bin/sh
# seqconv-guess reads a file of UTF-8 and stray bytes twice: standard
# input through a pipe is kept in a file of no name in TMPDIR for that, so
# that it is named as the file itself is; where TMPDIR cannot hold it, the
# file is still named, as a code page, and nothing is left behind. The
# SAUCE record after ANSI art is told however the reads cut it. A large
# UTF-8 file is named alike from the file (where its bulk is only
# checked, and counted again should the check fail) and through a pipe;
# so is large mojibake, by its last line too.
# usage: guess_second_look.sh SEQCONV_GUESS
set -u
guess=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Two UTF-8 lines, two lines of CP1251 between them.
printf '\320\237\321\200\320\270\320\262\320\265\321\202, \320\274\320\270\321\200!\n' >"$tmp/mixed.txt"
printf '\317\360\350\342\345\362, \354\350\360! \335\362\356 \357\360\356\342\345\360\352\340.\n' >>"$tmp/mixed.txt"
printf '\317\360\350\342\345\362, \354\350\360!\n' >>"$tmp/mixed.txt"
printf '\320\237\321\200\320\270\320\262\320\265\321\202, \320\274\320\270\321\200!\n' >>"$tmp/mixed.txt"
want='mixed: utf-8 and cp1251 (2 lines in cp1251)'

[ "$("$guess" "$tmp/mixed.txt")" = "$tmp/mixed.txt: $want" ] || fail "the file: $("$guess" "$tmp/mixed.txt")"
[ "$("$guess" <"$tmp/mixed.txt")" = "(standard input): $want" ] || fail "standard input from the file"
# Standard input that begins past the file's start (here after its first
# two lines) is read again from there.
skip=$(head -n 2 "$tmp/mixed.txt" | wc -c)
out=$( (dd bs=1 count="$skip" of=/dev/null 2>/dev/null; "$guess") <"$tmp/mixed.txt")
[ "$out" = "(standard input): mixed: utf-8 and cp1251 (1 line in cp1251)" ] ||
    fail "standard input read again from where it began: $out"
mkdir "$tmp/spool"
out=$(cat "$tmp/mixed.txt" | TMPDIR=$tmp/spool "$guess")
[ "$out" = "(standard input): $want" ] || fail "through a pipe: $out"
[ -z "$(ls -A "$tmp/spool")" ] || fail "the pipe's copy was left in TMPDIR: $(ls -A "$tmp/spool")"
out=$(cat "$tmp/mixed.txt" | TMPDIR=$tmp/missing "$guess" 2>"$tmp/err")
status=$?
case $out in
"(standard input): cp1251"*|"(standard input): "*" or "*) ;;
*) fail "through a pipe, TMPDIR missing: '$out'" ;;
esac
[ "$status" -le 1 ] || fail "through a pipe, TMPDIR missing: status $status, $(cat "$tmp/err")"
# ANSI art in CP437, 200 KiB (more than a read), and its SAUCE record
# with NULs: from the file, and through a pipe in pieces that cut the
# record (the last 128 bytes) and the art before it.
i=0
while [ $i -lt 1500 ]; do
    printf '\033[1;33m\311\315\315\315\315\273\033[0m \033[1;31m\260\261\262\333 \033[0mGr\201\341e \272\r\n'
    i=$((i + 1))
done >"$tmp/art.ans"
printf '\032SAUCE00%-35s%-20s%-20s19940601\020\047\0\0\001\001\120\0\031\0\0\0\0\0\0\0IBM VGA' Art someone group \
    >>"$tmp/art.ans"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >>"$tmp/art.ans"
size=$(wc -c <"$tmp/art.ans")
[ "$(tail -c 128 "$tmp/art.ans" | head -c 7)" = SAUCE00 ] || fail "the art's record is not its last 128 bytes"
[ "$("$guess" "$tmp/art.ans")" = "$tmp/art.ans: cp437" ] || fail "ANSI art and its SAUCE record: $("$guess" "$tmp/art.ans")"
for cut in 60 128 129 200 70000; do
    out=$( { head -c $((size - cut)) "$tmp/art.ans"; sleep 0.2; tail -c "$cut" "$tmp/art.ans"; } | "$guess")
    [ "$out" = "(standard input): cp437" ] || fail "ANSI art through a pipe, the last $cut bytes read apart: $out"
done
# 300 KiB of UTF-8 (past the first read and the ASCII sample), and at its
# end a stray byte, a NUL, a control byte, a character cut, or nothing.
i=0
while [ $i -lt 3000 ]; do
    printf 'Gr\303\274\303\237e aus K\303\266ln \342\200\224 caf\303\251, cr\303\250me br\303\273l\303\251e, na\303\257ve; \342\225\220\342\225\220\n'
    i=$((i + 1))
done >"$tmp/big.txt"
for end in '' '\377' '\000' '\001' '\342\202'; do
    { cat "$tmp/big.txt"; printf "$end"; printf 'fin\n'; } >"$tmp/end.txt"
    from_file=$("$guess" <"$tmp/end.txt")
    through_pipe=$(cat "$tmp/end.txt" | "$guess")
    [ "$from_file" = "$through_pipe" ] || fail "UTF-8 ending in '$end': '$from_file' from the file, '$through_pipe' through a pipe"
done
# A stray byte among the last bytes of the first read (128 KiB), which
# are held back until more comes.
{ head -c 131000 "$tmp/big.txt"; printf '\377'; tail -c +131001 "$tmp/big.txt"; } >"$tmp/early.txt"
from_file=$("$guess" <"$tmp/early.txt")
[ "$from_file" = "$(cat "$tmp/early.txt" | "$guess")" ] && [ "${from_file#*utf-8 (1 byte not UTF-8}" != "$from_file" ] ||
    fail "UTF-8 with a stray byte at 131000: '$from_file' from the file, '$(cat "$tmp/early.txt" | "$guess")' through a pipe"
{ cat "$tmp/big.txt"; printf '\342\202'; } >"$tmp/cut.txt"
[ "$("$guess" <"$tmp/cut.txt")" = "(standard input): utf-8 (last character cut)" ] ||
    fail "UTF-8 with its last character cut: $("$guess" <"$tmp/cut.txt")"
{ cat "$tmp/big.txt"; printf 'x\377\n'; } >"$tmp/stray.txt"
[ "$("$guess" <"$tmp/stray.txt")" = "(standard input): utf-8 (1 byte not UTF-8, first at 3001:2)" ] ||
    fail "UTF-8 with a stray byte at its end: $("$guess" <"$tmp/stray.txt")"
# 280 KiB of UTF-8 damaged three times through CP1252 (past the first
# read, where the rest of a file goes through the mojibake stages alone),
# and at its end a line damaged once, a character CP1252 lacks, sound
# UTF-8, a character its second stage leaves open, or nothing: each
# named as it says, from the file as through a pipe.
e3='\303\203\306\222\303\206\342\200\231\303\203\342\200\232\303\202\302'  # é damaged thrice, but for its last byte (\251; è's is \250)
i=0
while [ $i -lt 3000 ]; do
    printf "Caf${e3}\251 au lait, encore du caf${e3}\251 et des cr${e3}\250mes\n"
    i=$((i + 1))
done >"$tmp/thrice.txt"
thrice_then() {
    { cat "$tmp/thrice.txt"; printf "$1"; } >"$tmp/end.txt"
    from_file=$("$guess" <"$tmp/end.txt")
    through_pipe=$(cat "$tmp/end.txt" | "$guess")
    case $from_file in
    "(standard input): $2"|"(standard input): $2: "*) ;;
    *) fail "mojibake thrice, then '$1': '$from_file', not $2" ;;
    esac
    [ "$from_file" = "$through_pipe" ] || fail "mojibake thrice, then '$1': '$from_file' from the file, '$through_pipe' through a pipe"
}
thrice_then '' 'utf-8 (mis-decoded as cp1252 3 times)'
thrice_then 'Caf\303\203\302\251\n' 'utf-8 (mis-decoded as cp1252 1 time)'
thrice_then '\320\266\n' 'utf-8'
thrice_then 'caf\303\251\n' 'utf-8'
thrice_then '\303\203\306\222\n' 'utf-8 (mis-decoded as cp1252 1 time)'
[ "$failed" -eq 0 ] && echo "ok: a mixed file named alike from a file, from standard input and through a pipe; ANSI art and its SAUCE record however read; a large UTF-8 file and its last bytes; large mojibake and its last line"
exit $failed
