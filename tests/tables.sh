#!/bin/sh
# The shipped tables: made anew by seqconv-table and the ASCII script they
# equal the committed files; none ends in white space (which would load an
# empty record); through the built seqconv they agree with Python's codecs
# wherever tests/codec-disagreements.txt does not say otherwise.
# usage: tables.sh SEQCONV_TABLE SEQCONV SOURCE_DIR
set -u
maker=$1 seqconv=$2 src=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

if sh "$src/examples/make-tables.sh" "$maker" "$tmp/tables"; then
    diff -r -x charsets "$tmp/tables" "$src/examples/tables" >"$tmp/diff" ||
        fail "the committed tables are not what make-tables.sh makes: $(head -c 400 "$tmp/diff")"
else
    fail "make-tables.sh"
fi

for table in "$src"/examples/tables/*.tab; do
    case $(tail -c 1 "$table" | od -An -tx1 | tr -d ' ') in
    '' | 09 | 0a | 0b | 0c | 0d | 20 | 1a) fail "$(basename "$table") is empty or ends in white space" ;;
    esac
done

# A NUL before a converted byte: with an empty last record the byte would
# be held and written unconverted.
printf '\000\202\n' | SEQCONVTAB=$src/examples/tables/cp437-to-utf8.tab "$seqconv" >"$tmp/nul"
printf '\000\303\251\r\n' | cmp -s - "$tmp/nul" || fail "00 82 0a through cp437-to-utf8.tab: $(od -An -tx1 "$tmp/nul")"

"$maker" --list >"$tmp/list" || fail "seqconv-table --list"
for name in IBM437 IBM850 CP1252 ISO-8859-1 ISO-8859-5 KOI8-R MACINTOSH; do
    grep -qx "$name" "$tmp/list" || fail "--list lacks $name"
done
grep -qx UTF-8 "$tmp/list" && fail "--list names UTF-8, which is not single-byte"
LC_ALL=C sort -c "$tmp/list" 2>/dev/null || fail "--list is not sorted"

python3 "$src/tests/check_tables.py" "$seqconv" "$src/examples" "$src/tests/codec-disagreements.txt" ||
    failed=1

[ "$failed" -eq 0 ] && echo "shipped tables made anew, ending right and agreeing with Python's codecs"
exit $failed
