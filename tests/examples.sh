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

SEQCONVTAB=$ex/tables/cp437-to-ascii.tab "$seqconv" <"$ex/screen-cp437.txt" | "$txtclean" >"$tmp/ascii"
check "CP437 screen spelled in ASCII, then cleaned" "$ex/expected/screen-ascii-cleaned.txt" "$tmp/ascii"

SEQCONVTAB=$ex/tables/utf8-to-cp437.tab "$seqconv" <"$ex/expected/screen-utf8.txt" >"$tmp/back"
check "UTF-8 screen back to CP437" "$ex/screen-cp437.txt" "$tmp/back"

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
