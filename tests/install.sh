#!/bin/sh
# Installs into a temporary prefix, runs the installed programs on a
# shipped sample, renders the manual pages, builds the packages and checks
# what they hold.
# usage: install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
files="bin/seqconv bin/txtclean bin/seqconv-table
share/man/man1/seqconv.1 share/man/man1/txtclean.1 share/man/man1/seqconv-table.1"
for table in "$src"/examples/tables/*.tab; do
    files="$files share/seqconv/$(basename "$table")"
done
for f in $files; do
    [ -f "$tmp/usr/$f" ] || fail "installed $f missing"
done

SEQCONVTAB=$tmp/usr/share/seqconv/cp437-to-utf8.tab "$tmp/usr/bin/seqconv" \
    <"$src/examples/screen-cp437.txt" >"$tmp/utf8"
cmp -s "$tmp/utf8" "$src/examples/expected/screen-utf8.txt" || fail "installed seqconv"
"$tmp/usr/bin/txtclean" <"$src/examples/screen-cp437.txt" >"$tmp/clean"
cmp -s "$tmp/clean" "$src/examples/expected/screen-cleaned.txt" || fail "installed txtclean"

"$tmp/usr/bin/seqconv-table" CP437 UTF-8 >"$tmp/made.tab" || fail "installed seqconv-table"
cmp -s "$tmp/made.tab" "$tmp/usr/share/seqconv/cp437-to-utf8.tab" || fail "installed seqconv-table's table"

for page in seqconv txtclean seqconv-table; do
    man=$tmp/usr/share/man/man1/$page.1
    warnings=$(groff -ww -z -man "$man" 2>&1) || fail "groff on $page.1"
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
    MANWIDTH=80 man -l "$man" 2>"$tmp/man.err" | grep -q "^NAME" || fail "man -l $page.1"
    [ -s "$tmp/man.err" ] && fail "man -l $page.1 warns: $(cat "$tmp/man.err")"
done

(cd "$build" && cpack -G "DEB;TGZ" -B "$tmp/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -n 1)
tgz=$(ls "$tmp"/pkg/*.tar.gz 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$tgz" ] || fail "packages not built"
if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" >"$tmp/deb.list"
    for f in $files; do
        grep -q "\./usr/$f\$" "$tmp/deb.list" || fail "$f missing in $(basename "$deb")"
    done
fi
if [ -n "$tgz" ]; then
    tar tzf "$tgz" >"$tmp/tgz.list"
    for f in $files; do
        grep -q "/$f\$" "$tmp/tgz.list" || fail "$f missing in $(basename "$tgz")"
    done
fi

[ "$failed" -eq 0 ] && echo "installed files, programs, manual pages and packages are right"
exit $failed
