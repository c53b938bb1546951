#!/bin/sh
# The shipped tables and samples through the built programs: each result
# must equal its committed expected output. With SEQCONV_CHECK, the
# documents' line that reports what the chain of ASCII tables leaves runs too.
# usage: examples.sh SEQCONV TXTCLEAN SOURCE_DIR [SEQCONV_CHECK]
set -u
seqconv=$1 txtclean=$2 src=$3 ex=$3/examples check_program=${4:-}
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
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

# The screen gives the same words in its code page as in UTF-8: cleaned in
# CP437 and then turned into UTF-8, it is the UTF-8 screen cleaned.
SEQCONVTAB=$ex/tables/cp437-to-utf8.tab "$seqconv" <"$tmp/cleaned-cp437" >"$tmp/cleaned-cp437-utf8"
check "CP437 screen cleaned in CP437 equals it cleaned in UTF-8" "$tmp/cleaned-utf8" "$tmp/cleaned-cp437-utf8"

# The portable forms give what the best do.
TEXTFILTERS_CPU=portable SEQCONVTAB=$ex/tables/cp437-to-utf8.tab "$seqconv" <"$ex/screen-cp437.txt" >"$tmp/utf8-portable"
check "CP437 screen to UTF-8 in the portable forms" "$ex/expected/screen-utf8.txt" "$tmp/utf8-portable"
TEXTFILTERS_CPU=portable TXTCLEANCHARSET=utf-8 "$txtclean" <"$ex/expected/screen-utf8.txt" >"$tmp/cleaned-utf8-portable"
check "UTF-8 screen cleaned in the portable forms" "$ex/expected/screen-cleaned-utf8.txt" "$tmp/cleaned-utf8-portable"

SEQCONVTAB=$ex/tables/cp437-to-ascii.tab "$seqconv" <"$ex/screen-cp437.txt" | "$txtclean" >"$tmp/ascii"
check "CP437 screen spelled in ASCII, then cleaned" "$ex/expected/screen-ascii-cleaned.txt" "$tmp/ascii"

SEQCONVTAB=$ex/tables/utf8-to-cp437.tab "$seqconv" <"$ex/expected/screen-utf8.txt" >"$tmp/back"
check "UTF-8 screen back to CP437" "$ex/screen-cp437.txt" "$tmp/back"

SEQCONVTAB=$ex/tables/utf8-to-ascii.tab "$seqconv" <"$ex/sample-utf8.txt" >"$tmp/ascii-text"
check "UTF-8 text spelled in ASCII" "$ex/expected/sample-ascii.txt" "$tmp/ascii-text"

# Classic Mac text ends its lines in a lone CR, which the text stream
# drops: the documents' line turns them into LF first.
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

# The chain of ASCII tables, by the lines of docs/transliteration.md: every sample of a
# script comes out as ASCII; the later tables in another order give the
# same bytes; a character no table holds is what seqconv-check names.
mkdir "$tmp/chain" "$tmp/bin"
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
ln -s "$(absolute "$seqconv")" "$tmp/bin/seqconv"
[ -n "$check_program" ] && ln -s "$(absolute "$check_program")" "$tmp/bin/seqconv-check"
doc_line() {  # the first line of the README and docs/, outside their tables, that holds this
    cat "$src/README.md" "$src"/docs/*.md | grep -F -e "$1" | grep -v '^|' | head -n 1
}
in_chain() {  # the documents' lines, run where in.txt is, with T the tables
    (cd "$tmp/chain" && T=$ex/tables PATH=$tmp/bin:$PATH sh -c "$1")
}
chain=$(doc_line 'SEQCONVTAB=$T/utf8-to-ascii.tab seqconv <in.txt | SEQCONVTAB=$T/utf8-to-ascii-latin.tab seqconv')
[ -n "$chain" ] || { echo "FAILED: the documents' chain of ASCII tables is not there"; failed=1; }
cat "$ex"/prose/*.txt "$ex/sample-vietnamese.txt" "$ex/expected/screen-utf8.txt" >"$tmp/chain/in.txt"
in_chain "$chain"
LC_ALL=C tr -d '\000-\177' <"$tmp/chain/out.txt" >"$tmp/chain-left"
check "Russian, Ukrainian, Bulgarian, Serbian, Greek, Romanian, Vietnamese prose and a UTF-8 screen through the chain: ASCII only" \
    /dev/null "$tmp/chain-left"
in_chain 'for t in ascii ascii-boxes ascii-greek ascii-cyrillic ascii-latin; do
    SEQCONVTAB=$T/utf8-to-$t.tab seqconv <in.txt >next.txt && mv next.txt in.txt
done'
check "the chain with its later tables in another order" "$tmp/chain/out.txt" "$tmp/chain/in.txt"
printf '\320\226\321\203\320\272 \320\251\321\203\320\272\320\260 \320\257\320\261\320\273\320\276\320\272\320\276 \320\264\320\265\320\275\321\214 \320\216\321\201\321\221 \320\207\320\266\320\260\320\272 \316\221\316\270\316\256\316\275\316\261 \316\220 \310\230tefan Vi\341\273\207t \342\225\224\342\225\220\342\225\227\342\225\221\342\226\221\342\226\210 \342\234\223\n' \
    >"$tmp/chain/in.txt"
in_chain "$chain"
printf "Zhuk Shchuka Yabloko den' Usyo Yizhak Athina i Stefan Viet +=+|## +\r\n" >"$tmp/chain-words"
check "the chain spells each script as docs/transliteration.md says" "$tmp/chain-words" "$tmp/chain/out.txt"
bulgarian=$(doc_line "printf 'A \\320\\252\\na \\321\\212' >bg.tab")
in_chain "$bulgarian"
printf '\320\252\321\212\n' | SEQCONVTAB=$tmp/chain/bg.tab "$seqconv" >"$tmp/bulgarian"
printf 'Aa\r\n' | check "the documents' table of one's own in front of the chain" - "$tmp/bulgarian"
if [ -n "$check_program" ]; then
    left=$(doc_line 'seqconv-check -t $T/utf8-to-ascii-boxes.tab out.txt    # what the chain left, character by character')
    printf 'Armenian \325\200\325\241\325\265, and \344\270\255 \344\270\255\n' >"$tmp/chain/in.txt"
    in_chain "$chain"
    report=$(in_chain "$left")
    status=$?
    case $status:$report in
    1:*'U+0540'*'U+4E2D "'*2*) echo "ok: seqconv-check names what the chain left" ;;
    *) echo "FAILED: seqconv-check on what the chain left: status $status: $report"; failed=1 ;;
    esac
fi

# A mistyped table in the chain: with the documents' pipefail (under bash)
# the pipeline fails, and seqconv-check calls what it wrote no text.
if command -v bash >/dev/null; then
    broken=$(printf '%s\n' "$chain" | sed 's/utf8-to-ascii-latin/utf8-to-ascii-latn/')
    # the documents' line as it stands alone, not a sentence that names it
    pipefail=$(cat "$src/README.md" "$src"/docs/*.md | grep -Fx "set -o pipefail" | head -n 1)
    (cd "$tmp/chain" && T=$ex/tables PATH=$tmp/bin:$PATH bash -c "$pipefail
$broken" 2>"$tmp/chain-errors")
    status=$?
    # seqconv's own status (255) must fail it, not the shell's 2 for a line
    # it could not run.
    if [ -z "$pipefail" ]; then
        echo "FAILED: no line of the documents sets pipefail"; failed=1
    elif [ "$status" -eq 255 ]; then
        echo "ok: the chain with a mistyped table fails, status $status"
    else
        echo "FAILED: the chain with a mistyped table: status $status: $(cat "$tmp/chain-errors")"; failed=1
    fi
    if [ -n "$check_program" ]; then
        single=$(doc_line 'SEQCONVTAB=$T/utf8-to-ascii.tab seqconv <in.txt |' | sed 's/|.*//; s/utf8-to-ascii.tab/utf8-to-ascii-typo.tab/')
        in_chain "$single >broken.txt"
        report=$(cd "$tmp/chain" && PATH=$tmp/bin:$PATH seqconv-check -t "$ex/tables/utf8-to-ascii.tab" broken.txt 2>&1)
        case $report in
        *"broken.txt:1:1: warning: this is seqconv's start-up message, not converted text"*) echo "ok: seqconv-check calls a start-up message no text" ;;
        *) echo "FAILED: seqconv-check on a start-up message: $report"; failed=1 ;;
        esac
    fi
fi

exit $failed
