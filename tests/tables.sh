#!/bin/sh
# The shipped tables: made anew by seqconv-table and the ASCII script they
# equal the committed files; none ends in white space (which would load an
# empty record); through the built seqconv they agree with Python's codecs
# wherever tests/codec-disagreements.txt does not say otherwise. Every
# charset --list names makes both tables, which convert as the C library
# does. seqconv-check finds nothing to warn of in any shipped table.
# usage: tables.sh SEQCONV_TABLE SEQCONV SEQCONV_CHECK SOURCE_DIR
set -u
maker=$1 seqconv=$2 check=$3 src=$4
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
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

for table in "$src"/examples/tables/*.tab; do
    report=$("$check" -t "$table" </dev/null)
    status=$?
    [ "$status" -eq 0 ] && [ "$report" = "(standard input): clean" ] ||
        fail "seqconv-check on $(basename "$table"): status $status: $report"
done

# A NUL before a converted byte: with an empty last record the byte would
# be held and written unconverted.
printf '\000\202\n' | SEQCONVTAB=$src/examples/tables/cp437-to-utf8.tab "$seqconv" >"$tmp/nul"
printf '\000\303\251\r\n' | cmp -s - "$tmp/nul" || fail "00 82 0a through cp437-to-utf8.tab: $(od -An -tx1 "$tmp/nul")"

# --list: each charset once, the name users know first and the library's
# others after it; none that a table cannot carry (EBCDIC, braille).
"$maker" --list >"$tmp/list" || fail "seqconv-table --list"
for line in "CP437 437 CSPC8CODEPAGE437 IBM437" "CP850 850 CSPC850MULTILINGUAL IBM850" \
    "WINDOWS-1252 CP1252 MS-ANSI" "KOI8-R CSKOI8R KOI8R" "MACINTOSH CSMACINTOSH MAC"; do
    grep -q "^$line" "$tmp/list" || fail "--list lacks the line '$line ...'"
done
grep -q '^ISO-8859-1 .* LATIN1 ' "$tmp/list" || fail "--list lacks ISO-8859-1 with LATIN1 after it"
grep -Eq '^ISO-8859-5( |$)' "$tmp/list" || fail "--list lacks ISO-8859-5"
for name in UTF-8 IBM037 CP037 EBCDIC-US IBM500 BRF TSCII UTF-16; do
    grep -Eq "(^| )$name( |\$)" "$tmp/list" && fail "--list names $name, which makes no table"
done
tr ' ' '\n' <"$tmp/list" | LC_ALL=C sort | uniq -d >"$tmp/twice"
[ -s "$tmp/twice" ] && fail "--list names these twice: $(head -5 "$tmp/twice" | tr '\n' ' ')"
cut -d' ' -f1 "$tmp/list" | LC_ALL=C sort -c 2>/dev/null || fail "--list is not sorted"

python3 "$src/tests/check_listed_charsets.py" "$maker" "$seqconv" || failed=1

python3 "$src/tests/check_tables.py" "$seqconv" "$src/examples" "$src/tests/codec-disagreements.txt" ||
    failed=1

[ "$failed" -eq 0 ] && echo "shipped tables made anew, ending right and agreeing with Python's codecs"
exit $failed
