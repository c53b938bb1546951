#!/bin/sh
# The shipped tables and samples through the built programs: each result
# must equal its committed expected output.
# usage: examples.sh SEQCONV TXTCLEAN SOURCE_DIR
set -u
seqconv=$1 txtclean=$2 ex=$3/examples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

check() {  # name expected actual
    if cmp -s "$2" "$3"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        cmp "$2" "$3"
        failed=1
    fi
}

SEQCONVTAB=$ex/tables/cp437-to-utf8.tab "$seqconv" <"$ex/screen-cp437.txt" >"$tmp/utf8"
check "CP437 screen to UTF-8" "$ex/expected/screen-utf8.txt" "$tmp/utf8"

"$txtclean" <"$ex/screen-cp437.txt" >"$tmp/cleaned"
check "CP437 screen cleaned" "$ex/expected/screen-cleaned.txt" "$tmp/cleaned"

TXTCLEANCHARSET=cp437 "$txtclean" <"$ex/screen-cp437.txt" >"$tmp/cleaned-cp437"
check "CP437 screen cleaned with TXTCLEANCHARSET=cp437: accented words kept" \
    "$ex/expected/screen-cleaned-cp437.txt" "$tmp/cleaned-cp437"

TXTCLEANCHARSET=utf-8 "$txtclean" <"$ex/expected/screen-utf8.txt" >"$tmp/cleaned-utf8"
check "UTF-8 screen cleaned with TXTCLEANCHARSET=utf-8" "$ex/expected/screen-cleaned-utf8.txt" "$tmp/cleaned-utf8"

SEQCONVTAB=$ex/tables/cp437-to-ascii.tab "$seqconv" <"$ex/screen-cp437.txt" | "$txtclean" >"$tmp/ascii"
check "CP437 screen spelled in ASCII, then cleaned" "$ex/expected/screen-ascii-cleaned.txt" "$tmp/ascii"

SEQCONVTAB=$ex/tables/utf8-to-cp437.tab "$seqconv" <"$ex/expected/screen-utf8.txt" >"$tmp/back"
check "UTF-8 screen back to CP437" "$ex/screen-cp437.txt" "$tmp/back"

SEQCONVTAB=$ex/tables/utf8-to-ascii.tab "$seqconv" <"$ex/sample-utf8.txt" >"$tmp/ascii-text"
check "UTF-8 text spelled in ASCII" "$ex/expected/sample-ascii.txt" "$tmp/ascii-text"

# Classic Mac text ends its lines in a lone CR, which the text stream
# drops: the README's line turns them into LF first.
tr '\r' '\n' <"$ex/sample-mac-roman.txt" | SEQCONVTAB=$ex/tables/mac-roman-to-utf8.tab "$seqconv" >"$tmp/mac"
check "Mac Roman with CR line ends, through tr, to UTF-8" "$ex/expected/sample-mac-roman-utf8.txt" "$tmp/mac"

# What a reader expects of utf8-to-ascii.tab, and nothing but ASCII out of
# any character it covers.
printf '\302\241Qu\303\251 \302\277 25\302\260 \302\261\302\275 2\303\2273 5\342\202\254 \302\251 X\342\204\242 a\342\206\222b Stra\303\237e \342\200\234\357\254\201t\342\200\235\n' |
    SEQCONVTAB=$ex/tables/utf8-to-ascii.tab "$seqconv" >"$tmp/spelled"
printf '!Que ? 25deg +/-1/2 2x3 5EUR (C) X(TM) a->b Strasse "fit"\r\n' >"$tmp/spelled.expected"
check "UTF-8 signs spelled in ASCII" "$tmp/spelled.expected" "$tmp/spelled"
tr -s ' \n' '\n\n' <"$ex/tables/utf8-to-ascii.tab" | awk 'NR % 2 == 0' |
    SEQCONVTAB=$ex/tables/utf8-to-ascii.tab "$seqconv" | LC_ALL=C tr -d '\000-\177' >"$tmp/non-ascii"
check "every character utf8-to-ascii.tab covers comes out as ASCII" /dev/null "$tmp/non-ascii"

# Neither program carries anything across a line feed: an input cut after
# line feeds into parts gives, part by part, the output of one run.
i=0
while [ $i -lt 40 ]; do
    cat "$ex/screen-cp437.txt" "$ex/sample-utf8.txt"
    i=$((i + 1))
done >"$tmp/long"
mkdir "$tmp/parts"
split -l 7 "$tmp/long" "$tmp/parts/part."
for run in seqconv txtclean; do
    if [ $run = seqconv ]; then
        set -- env SEQCONVTAB="$ex/tables/cp437-to-utf8.tab" "$seqconv"
    else
        set -- "$txtclean"
    fi
    "$@" <"$tmp/long" >"$tmp/whole.$run"
    for part in "$tmp"/parts/part.*; do
        "$@" <"$part"
    done >"$tmp/joined.$run"
    check "$run on parts cut after line feeds equals one run" "$tmp/whole.$run" "$tmp/joined.$run"
done

# Every high byte, and the printable ASCII bytes, survive CP437 -> UTF-8 -> CP437.
{
    i=32
    while [ $i -lt 256 ]; do
        [ $i -ne 127 ] && printf "\\$(printf %03o $i)"
        i=$((i + 1))
    done
    printf '\r\n'
} >"$tmp/all"
SEQCONVTAB=$ex/tables/cp437-to-utf8.tab "$seqconv" <"$tmp/all" |
    SEQCONVTAB=$ex/tables/utf8-to-cp437.tab "$seqconv" >"$tmp/round"
check "every byte round-trips through UTF-8" "$tmp/all" "$tmp/round"

exit $failed
