#!/bin/sh
# Installs into a temporary prefix, runs the installed programs on a
# shipped sample, renders the manual pages and runs their examples, builds
# the packages, checks what they hold and runs lintian on the .deb; then
# installs again and uninstalls.
# usage: install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
pages="share/man/man1/seqconv.1.gz share/man/man1/txtclean.1.gz share/man/man1/seqconv-table.1.gz
share/man/man1/seqconv-check.1.gz share/man/man1/seqconv-guess.1.gz share/man/man1/seqconv-convert.1.gz"
files="bin/seqconv bin/txtclean bin/seqconv-table bin/seqconv-check bin/seqconv-guess bin/seqconv-convert $pages
share/doc/textfilters/copyright
share/doc/textfilters/changelog.gz
share/doc/textfilters/README.md"
for document in "$src"/docs/*.md; do
    files="$files share/doc/textfilters/docs/$(basename "$document")"
done
for table in "$src"/examples/tables/*.tab; do
    files="$files share/seqconv/$(basename "$table")"
done
for f in $files; do
    [ -f "$prefix/$f" ] || fail "installed $f missing"
done
grep -q "Permission to use, copy, modify" "$prefix/share/doc/textfilters/copyright" ||
    fail "the copyright file lacks the licence"

SEQCONVTAB=$prefix/share/seqconv/cp437-to-utf8.tab "$prefix/bin/seqconv" \
    <"$src/examples/screen-cp437.txt" >"$tmp/utf8"
cmp -s "$tmp/utf8" "$src/examples/expected/screen-utf8.txt" || fail "installed seqconv"
"$prefix/bin/txtclean" <"$src/examples/screen-cp437.txt" >"$tmp/clean"
cmp -s "$tmp/clean" "$src/examples/expected/screen-cleaned.txt" || fail "installed txtclean"
"$prefix/bin/seqconv-convert" <"$src/examples/screen-cp437.txt" | tr -d '\r' >"$tmp/converted" ||
    fail "installed seqconv-convert"
tr -d '\r' <"$src/examples/expected/screen-utf8.txt" | cmp -s - "$tmp/converted" ||
    fail "installed seqconv-convert finds its tables"
"$prefix/bin/seqconv-table" CP437 UTF-8 >"$tmp/made.tab" || fail "installed seqconv-table"
cmp -s "$tmp/made.tab" "$prefix/share/seqconv/cp437-to-utf8.tab" || fail "installed seqconv-table's table"

for page in $pages; do
    name=$(basename "$page" .1.gz)
    warnings=$(zcat "$prefix/$page" | groff -ww -z -man 2>&1) || fail "groff on $name.1"
    [ -z "$warnings" ] || fail "groff warns on $name.1: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/$page" 2>"$tmp/man.err" >"$tmp/$name.txt" ||
        fail "man -l $name.1"
    grep -q "^NAME" "$tmp/$name.txt" || fail "man -l $name.1 renders no NAME"
    [ -s "$tmp/man.err" ] && fail "man -l $name.1 warns: $(cat "$tmp/man.err")"
    grep -q "@" "$tmp/$name.txt" && fail "$name.1 holds a placeholder: $(grep "@" "$tmp/$name.txt")"
done

# Each page names every other command in SEE ALSO.
for page in $pages; do
    name=$(basename "$page" .1.gz)
    also=$(sed -n '/^SEE ALSO/,/^[A-Z]/p' "$tmp/$name.txt" | tr -s ' \n' ' ')
    for other in seqconv txtclean seqconv-table seqconv-check seqconv-guess seqconv-convert; do
        [ "$other" = "$name" ] && continue
        case $also in
        *" $other(1)"*) ;;
        *) fail "$name.1's SEE ALSO leaves out $other: $also" ;;
        esac
    done
done

# The documents each page points to are installed where it says.
for page in $pages; do
    name=$(basename "$page" .1.gz)
    sed -n '/^SEE ALSO/,/^[A-Z]/p' "$tmp/$name.txt" >"$tmp/also"
    grep -q "$prefix/share/doc/textfilters/docs:" "$tmp/also" && grep -q "$prefix/share/doc/textfilters/README.md" "$tmp/also" ||
        fail "$name.1 does not name the documents' folder: $(cat "$tmp/also")"
    named=$(tr -s ' ,;' '\n' <"$tmp/also" | grep '^[a-z-]*\.md$' | grep -vx README.md)
    [ -n "$named" ] || fail "$name.1 points to no document"
    for document in $named; do
        [ -f "$prefix/share/doc/textfilters/docs/$document" ] || fail "$name.1 points to $document, which is not installed"
    done
done

# seqconv-convert.1's examples: old.txt a CP437 screen, old-files a folder
# of one; each ends with status 0 and writes the UTF-8 the page says.
sed -n '/^EXAMPLES/,/^[A-Z]/p' "$tmp/seqconv-convert.txt" | sed -n 's/^       *\(seqconv-convert\)/\1/p' \
    >"$tmp/convert-examples.sh"
[ "$(wc -l <"$tmp/convert-examples.sh")" -ge 5 ] || fail "seqconv-convert.1's examples were not found"
mkdir -p "$tmp/convert/old-files"
cp "$src/examples/screen-cp437.txt" "$tmp/convert/old.txt"
cp "$src/examples/screen-cp437.txt" "$tmp/convert/old-files/screen.txt"
(cd "$tmp/convert" && PATH=$prefix/bin:$PATH sh -e "$tmp/convert-examples.sh" >"$tmp/convert.out" 2>&1) ||
    fail "seqconv-convert.1's examples: $(cat "$tmp/convert.out")"
tr -d '\r' <"$src/examples/expected/screen-utf8.txt" >"$tmp/screen-lf-utf8"
for f in new.txt converted/old-files/screen.txt; do
    tr -d '\r' <"$tmp/convert/$f" | cmp -s - "$tmp/screen-lf-utf8" || fail "seqconv-convert.1's examples: $f"
done
cmp -s "$tmp/convert/old.txt.orig" "$src/examples/screen-cp437.txt" || fail "seqconv-convert.1's --backup example"

# The manual pages' examples, as they render, run in a folder that holds
# the files they name; then what they wrote is what the pages say.
mkdir "$tmp/try"
for f in dos.txt screen.txt old.txt capture.txt; do
    cp "$src/examples/screen-cp437.txt" "$tmp/try/$f"
done
cp "$src/examples/sample-mac-roman.txt" "$tmp/try/mac.txt"
cp "$src/examples/expected/screen-utf8.txt" "$tmp/try/capture-utf8.txt"
for name in seqconv seqconv-table txtclean; do
    sed -n '/^EXAMPLES/,/^[A-Z]/p' "$tmp/$name.txt" |
        sed -n 's/^       *\(SEQCONVTAB=\|TXTCLEANCHARSET=\|seqconv\|txtclean\|printf\|echo\|tr \)/\1/p'
done >"$tmp/examples.sh"
[ "$(wc -l <"$tmp/examples.sh")" -ge 6 ] || fail "the manual pages' examples were not found"
(cd "$tmp/try" && PATH=$prefix/bin:$PATH sh -e "$tmp/examples.sh" >"$tmp/examples.out" 2>"$tmp/examples.err") ||
    fail "the manual pages' examples: $(cat "$tmp/examples.err")"
grep -q "^SEQCONVTAB=$prefix/share/seqconv/cp437-to-utf8.tab" "$tmp/examples.sh" ||
    fail "seqconv.1's examples do not name the installed tables"
cmp -s "$tmp/try/utf8.txt" "$src/examples/expected/screen-utf8.txt" || fail "seqconv.1's first example"
cmp -s "$tmp/try/mac-utf8.txt" "$src/examples/expected/sample-mac-roman-utf8.txt" || fail "seqconv.1's Mac example"
[ -s "$tmp/try/ascii.txt" ] && LC_ALL=C tr -d '\000-\177' <"$tmp/try/ascii.txt" | cmp -s - /dev/null ||
    fail "seqconv.1's chain of ASCII tables leaves bytes over 0x7F in the UTF-8 screen"
SEQCONVTAB=$prefix/share/seqconv/cp437-to-ascii.tab "$prefix/bin/seqconv" <"$src/examples/screen-cp437.txt" |
    "$prefix/bin/txtclean" >"$tmp/ascii-clean"
printf 'colour & flavor\r\n' | cat - "$tmp/ascii-clean" | cmp -s - "$tmp/examples.out" ||
    fail "seqconv.1's examples print what they say"
SEQCONVTAB=$prefix/share/seqconv/cp850-to-utf8.tab "$prefix/bin/seqconv" <"$tmp/try/old.txt" |
    cmp -s - "$tmp/try/new.txt" || fail "seqconv-table.1's example"
cmp -s "$tmp/try/utf8-to-cp850.tab" "$prefix/share/seqconv/utf8-to-cp850.tab" || fail "seqconv-table.1's table back"
# seqconv-check.1's examples report, so they end with status 1: each runs
# on its own, and the first prints the lines the page shows.
sed -n '/^EXAMPLES/,/^[A-Z]/p' "$tmp/seqconv-check.txt" |
    sed -n 's/^       *\(printf\|find\|seqconv-check\)/\1/p' >"$tmp/check-examples.sh"
[ "$(wc -l <"$tmp/check-examples.sh")" -eq 4 ] || fail "seqconv-check.1's examples were not found"
mkdir "$tmp/try/docs"
printf 'fine\n' >"$tmp/try/docs/plain.txt"
printf '5\342\202\254\n' >"$tmp/try/docs/euro.txt"
n=0
while IFS= read -r line; do
    n=$((n + 1))
    status=0
    (cd "$tmp/try" && PATH=$prefix/bin:$PATH sh -c "$line" >"$tmp/check-example.$n" 2>&1) || status=$?
    # The find example's xargs exits 123 when a run of the command exits 1;
    # the third example writes a table.
    want=$(echo "1 123 0 1" | cut -d' ' -f"$n")
    [ "$status" -eq "$want" ] || fail "seqconv-check.1's example '$line' exits $status, not $want"
done <"$tmp/check-examples.sh"
sed -n '/^EXAMPLES/,/^[A-Z]/p' "$tmp/seqconv-check.txt" | sed -n 's/^       *\((standard input)\)/\1/p' |
    cmp -s - "$tmp/check-example.1" || fail "seqconv-check.1's first example prints another report"
[ "$(cat "$tmp/check-example.2")" = "docs/euro.txt" ] || fail "seqconv-check.1's find example: $(cat "$tmp/check-example.2")"
grep -q '^mine.tab:1:3: warning: "ab" never fires: line 2 "abc" is later and begins with it$' "$tmp/check-example.4" &&
    grep -q '^mine.tab:2:6: warning: the file ends in white space' "$tmp/check-example.4" ||
    fail "seqconv-check.1's table example: $(cat "$tmp/check-example.4")"

# txtclean.1's screen in CP437 and in UTF-8 keeps its accented words.
cmp -s "$tmp/try/words-cp437.txt" "$src/examples/expected/screen-cleaned-cp437.txt" ||
    fail "txtclean.1's CP437 example"
cmp -s "$tmp/try/words-utf8.txt" "$src/examples/expected/screen-cleaned-utf8.txt" || fail "txtclean.1's UTF-8 example"

# txtclean.1's example line: two frame bytes, a space, the words, a space, a frame byte.
printf '\272\272 Name: Bobby \272\n' | "$prefix/bin/txtclean" >"$tmp/bobby"
printf '   Name: Bobby    \r\n' | cmp -s - "$tmp/bobby" || fail "txtclean on the line of txtclean.1"
# On the page, the result stands three columns right of the line.
awk '/[^ ] Name: Bobby [^ ]/ { match($0, /^ */); line = RLENGTH }
     /^ *Name: Bobby$/ { match($0, /^ */); result = RLENGTH }
     END { exit !(line > 0 && result == line + 3) }' "$tmp/txtclean.txt" ||
    fail "txtclean.1 shows another result than txtclean gives"

(cd "$build" && cpack -G "DEB;TGZ" -B "$tmp/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -n 1)
tgz=$(ls "$tmp"/pkg/*.tar.gz 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$tgz" ] || fail "packages not built"
if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" >"$tmp/deb.list"
    for f in $files; do
        grep -q "\./usr/$f\$" "$tmp/deb.list" || fail "$f missing in $(basename "$deb")"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$depends" | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
        fail "the .deb depends on '$depends', not on a libc6 version"
    dpkg-deb --fsys-tarfile "$deb" | tar x -O ./usr/share/man/man1/seqconv.1.gz | zcat |
        grep -q "^SEQCONVTAB=/usr/share/seqconv/cp437-to-utf8.tab" || fail "the .deb's seqconv.1 names another folder"
    lintian --allow-root "$deb" >"$tmp/lintian" 2>&1 || fail "lintian failed"
    [ -s "$tmp/lintian" ] && fail "lintian on $(basename "$deb"): $(cat "$tmp/lintian")"
fi
if [ -n "$tgz" ]; then
    tar tzf "$tgz" >"$tmp/tgz.list"
    for f in $files; do
        grep -q "/usr/$f\$" "$tmp/tgz.list" || fail "$f missing in $(basename "$tgz")"
    done
fi

# seqconv-guess.1's examples: old.txt is a CP437 screen; the --table line
# converts it as the CP437 table does.
sed -n '/^EXAMPLES/,/^[A-Z]/p' "$tmp/seqconv-guess.txt" |
    sed -n 's/^       *\(seqconv-guess\|find\|t=\)/\1/p' >"$tmp/guess-examples.sh"
[ "$(wc -l <"$tmp/guess-examples.sh")" -eq 3 ] || fail "seqconv-guess.1's examples were not found"
rm -f "$tmp/try/new.txt"
mkdir "$tmp/guess" && cp "$tmp/try/old.txt" "$tmp/guess/old.txt" && cp "$src/examples/sample-mac-roman.txt" "$tmp/guess/mac.txt"
(cd "$tmp/guess" && PATH=$prefix/bin:$PATH sh -e "$tmp/guess-examples.sh" >"$tmp/guess.out" 2>&1) ||
    fail "seqconv-guess.1's examples: $(cat "$tmp/guess.out")"
printf './mac.txt: mac-roman\n./old.txt: cp437\nold.txt: cp437\n' | cmp -s - "$(LC_ALL=C sort "$tmp/guess.out" >"$tmp/guess.sorted" && echo "$tmp/guess.sorted")" ||
    fail "seqconv-guess.1's examples print: $(cat "$tmp/guess.out")"
cmp -s "$tmp/guess/new.txt" "$src/examples/expected/screen-utf8.txt" || fail "seqconv-guess.1's --table example"

# The uninstall target removes what the last install wrote and the
# project's folders it leaves empty; a file of the user's beside them stays.
cmake --install "$build" --prefix "$tmp/again" >/dev/null
: >"$tmp/again/bin/mine"
cmake --build "$build" --target uninstall >"$tmp/uninstall.out" 2>&1 ||
    fail "the uninstall target: $(cat "$tmp/uninstall.out")"
left=$(cd "$tmp/again" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin/mine " ] || fail "uninstall left: $left"
[ -e "$tmp/again/share/seqconv" ] && fail "uninstall left the tables' folder"
[ -e "$tmp/again/share/doc/textfilters" ] && fail "uninstall left the documents' folder"

[ "$failed" -eq 0 ] && echo "installed files, programs, manual pages, their examples, packages and uninstall are right"
exit $failed
