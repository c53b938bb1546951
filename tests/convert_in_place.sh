#!/bin/sh
# seqconv-convert --in-place over a folder of files of every kind: the
# files in a page converted (as Python's codecs read them) with their old
# bytes kept by --backup, UTF-8 and ASCII untouched, the unsure and the
# binary untouched and named, status 1 and the summary; a second run
# changes nothing; --dry-run writes nothing; a file that cannot be
# replaced whole, or that changes while it is converted, is left as it
# was, and so is an input -o names where it would be cut while read;
# --out-dir writes a folder's results at their paths under another;
# --report gives a line a file; no temporary file is ever left behind.
# usage: convert_in_place.sh SEQCONV_CONVERT FAULT_SHIM
set -u
convert=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shim=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

make_files() {
    rm -rf "$tmp/d"
    mkdir "$tmp/d"
    python3 - "$tmp/d" <<'PY'
import os, sys
d = sys.argv[1]
def put(name, data):
    open(os.path.join(d, name), "wb").write(data)
put("german cp437.txt", "Grüße aus München, Ärger über Öl und Süßes\r\n".encode("cp437") * 3)
put("-russian.txt", "Привет, как дела? Всё хорошо, спасибо.\n".encode("koi8-r") * 3)
put("it's utf-8.txt", "déjà vu\n".encode())
put("ascii.txt", b"plain\n")
put("unsure.txt", b"\x84\n")
put("binary.bin", b"\x01\x02\x03\x04")
PY
}

# Until the command PID has its new file open (unnamed, or named), however
# loaded the machine.
wait_for_new_file() {
    for _ in $(seq 200); do
        ls -l "/proc/$1/fd" 2>/dev/null | grep -q -e "$tmp/d/#" -e "$tmp/d/\.german" && return
        sleep 0.05
    done
}

# The files as Python reads them: what a converted file must hold.
expected() {
    python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().decode(sys.argv[2]).encode())' "$1" "$2"
}

make_files
cp "$tmp/d/german cp437.txt" "$tmp/german.old"
cp "$tmp/d/-russian.txt" "$tmp/russian.old"
utf8_inode=$(stat -c %i "$tmp/d/it's utf-8.txt")
(cd "$tmp/d" && "$convert" --in-place --backup -- *) 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "a folder of every kind: status $status, $(cat "$tmp/err")"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/german cp437.txt" || fail "the CP437 file is not its UTF-8"
expected "$tmp/russian.old" koi8-r | cmp -s - "$tmp/d/-russian.txt" || fail "the KOI8-R file is not its UTF-8"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt.orig" || fail "the CP437 file's backup is not its old bytes"
cmp -s "$tmp/russian.old" "$tmp/d/-russian.txt.orig" || fail "the KOI8-R file's backup is not its old bytes"
[ "$(stat -c %i "$tmp/d/it's utf-8.txt")" = "$utf8_inode" ] || fail "the UTF-8 file was replaced"
[ "$(cat "$tmp/d/unsure.txt" | od -An -tx1)" = " 84 0a" ] || fail "the unsure file was changed"
grep -q "unsure.txt: not converted: cp862 or cp1250?" "$tmp/err" || fail "the unsure file is not named: $(cat "$tmp/err")"
grep -q "binary.bin: binary, not converted" "$tmp/err" || fail "the binary file is not named: $(cat "$tmp/err")"
grep -qx "seqconv-convert: 2 converted, 2 already UTF-8, 1 unsure, 1 refused, 0 failed" "$tmp/err" ||
    fail "the summary: $(cat "$tmp/err")"
left=$(cd "$tmp/d" && ls -A | LC_ALL=C sort | tr '\n' '|')
[ "$left" = "-russian.txt|-russian.txt.orig|ascii.txt|binary.bin|german cp437.txt|german cp437.txt.orig|it's utf-8.txt|unsure.txt|" ] ||
    fail "the folder holds $left"

# A second run over the converted files changes nothing.
rm "$tmp/d/german cp437.txt.orig" "$tmp/d/-russian.txt.orig"
(cd "$tmp/d" && ls -A | LC_ALL=C sort | while IFS= read -r f; do printf "%s " "$f"; cksum <"$f"; done) >"$tmp/before"
(cd "$tmp/d" && "$convert" --in-place -- *) 2>"$tmp/err"
(cd "$tmp/d" && ls -A | LC_ALL=C sort | while IFS= read -r f; do printf "%s " "$f"; cksum <"$f"; done) >"$tmp/after"
cmp -s "$tmp/before" "$tmp/after" || fail "a second run changed the files"
grep -qx "seqconv-convert: 0 converted, 4 already UTF-8, 1 unsure, 1 refused, 0 failed" "$tmp/err" ||
    fail "a second run's summary: $(cat "$tmp/err")"

# A file replaced keeps its modification time; with --touch it gets the
# time of its conversion.
make_files
touch -d '2001-02-03 04:05:06.789' "$tmp/d/german cp437.txt" "$tmp/d/-russian.txt"
(cd "$tmp/d" && "$convert" -q --in-place "german cp437.txt" && "$convert" -q --in-place --touch -- -russian.txt) \
    2>"$tmp/err" || fail "--in-place, the time kept or not: $(cat "$tmp/err")"
[ "$(date -r "$tmp/d/german cp437.txt" '+%Y-%m-%d %H:%M:%S.%N')" = "2001-02-03 04:05:06.789000000" ] ||
    fail "--in-place: the modification time is now $(date -r "$tmp/d/german cp437.txt")"
[ "$(date -r "$tmp/d/-russian.txt" +%Y)" != 2001 ] ||
    fail "--in-place --touch: the modification time is still $(date -r "$tmp/d/-russian.txt")"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/german cp437.txt" || fail "--in-place, the time kept: not converted"

# --dry-run: nothing written, what would be done said.
make_files
(cd "$tmp/d" && ls -A | LC_ALL=C sort | while IFS= read -r f; do printf "%s " "$f"; cksum <"$f"; done) >"$tmp/before"
(cd "$tmp/d" && "$convert" --dry-run --in-place -- *) 2>"$tmp/err"
(cd "$tmp/d" && ls -A | LC_ALL=C sort | while IFS= read -r f; do printf "%s " "$f"; cksum <"$f"; done) >"$tmp/after"
cmp -s "$tmp/before" "$tmp/after" || fail "--dry-run changed the folder"
grep -qx "seqconv-convert: german cp437.txt: would be converted from cp437" "$tmp/err" ||
    fail "--dry-run: $(cat "$tmp/err")"

# Each call of the replace failing (by the shim): the file named, status
# 2, the old file kept whole and nothing else left; where only the
# folder's flush fails, the new file is in place, and that is said.
for case in "openat:EIO:cannot write the result: Input/output error" \
    "openat:ENOSPC:cannot write the result: No space left on device" \
    "write:ENOSPC:cannot write the result: No space left on device" \
    "fsync:EIO:cannot write the result: Input/output error" \
    "fchmod:EPERM:cannot write the result: Operation not permitted" \
    "close:EIO:cannot write the result: Input/output error" \
    "linkat:EIO:cannot write the result: Input/output error" \
    "renameat:EXDEV:cannot write the result: Invalid cross-device link" \
    "fsync-folder:EIO:written, but its folder cannot be flushed to disk: Input/output error"; do
    call=${case%%:*} rest=${case#*:}
    name=${rest%%:*} want="seqconv-convert: german cp437.txt: ${rest#*:}"
    number=$(python3 -c "import errno; print(errno.$name)")
    make_files
    (cd "$tmp/d" && env LD_PRELOAD="$shim" FAULT_CALL="$call" FAULT_ERRNO="$number" FAULT_PATH=.german \
        "$convert" --in-place "german cp437.txt") >/dev/null 2>"$tmp/err"
    status=$?
    [ "$status" -eq 2 ] && grep -qxF "$want" "$tmp/err" || fail "$call failing ($name): status $status, $(cat "$tmp/err")"
    if [ "$call" = fsync-folder ]; then
        expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/german cp437.txt" ||
            fail "$call failing: the new file is not in place"
    else
        cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "$call failing ($name): the old file was changed"
    fi
    left=$(cd "$tmp/d" && ls -A | grep -c '^\.')
    [ "$left" -eq 0 ] || fail "$call failing ($name): a temporary file was left"
done

# A file with a second hard link cannot be replaced by a rename: it is
# written where it stands, as '>' writes it, from a copy of its old
# content in the temporary folder (removed after), its time kept; with
# --backup the copy is the backup.
make_files
mkdir "$tmp/spool"
ln "$tmp/d/german cp437.txt" "$tmp/d/second link"
touch -d '2001-02-03 04:05:06' "$tmp/d/german cp437.txt"
inode=$(stat -c %i "$tmp/d/german cp437.txt")
(cd "$tmp/d" && TMPDIR="$tmp/spool" "$convert" --in-place "german cp437.txt") 2>"$tmp/err" ||
    fail "a file with a second link: $(cat "$tmp/err")"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/second link" || fail "a file with a second link: not converted"
[ "$(stat -c %i:%h "$tmp/d/german cp437.txt")" = "$inode:2" ] || fail "a file with a second link lost it"
[ "$(date -r "$tmp/d/german cp437.txt" '+%Y-%m-%d %H:%M:%S')" = "2001-02-03 04:05:06" ] ||
    fail "a file with a second link: its time is now $(date -r "$tmp/d/german cp437.txt")"
[ -z "$(ls -A "$tmp/spool")" ] || fail "a file with a second link: the copy of its old content was left"
make_files
ln "$tmp/d/german cp437.txt" "$tmp/d/second link"
(cd "$tmp/d" && TMPDIR="$tmp/spool" "$convert" --in-place --backup "german cp437.txt") 2>"$tmp/err" ||
    fail "a file with a second link, --backup: $(cat "$tmp/err")"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt.orig" || fail "a file with a second link, --backup: not its old bytes"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/second link" || fail "a file with a second link, --backup: not converted"
# ... where the backup's name is taken: left as it was, and so is what
# holds that name.
make_files
ln "$tmp/d/german cp437.txt" "$tmp/d/second link"
echo "the user's own" >"$tmp/d/german cp437.txt.orig"
(cd "$tmp/d" && TMPDIR="$tmp/spool" "$convert" --in-place --backup "german cp437.txt") 2>"$tmp/err"
[ $? = 2 ] && grep -q "cannot keep its old content" "$tmp/err" ||
    fail "a file with a second link, --backup taken: $(cat "$tmp/err")"
[ "$(cat "$tmp/d/german cp437.txt.orig")" = "the user's own" ] || fail "a file with a second link: --backup wrote over a file"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "a file with a second link, --backup taken: not left as it was"
rm "$tmp/d/german cp437.txt.orig"

# A UTF-8 file with a second link whose line ends are already what is
# asked is not written at all (its change time stays); one whose line
# ends change is.
unwritten() {  # FILE (in $tmp/d, with a second link) LINE_ENDS WHAT: converted in place, not written over
    changed=$(stat -c %z "$tmp/d/$1")
    sleep 0.01
    (cd "$tmp/d" && TMPDIR="$tmp/none" "$convert" --in-place --line-ends "$2" "$1") 2>"$tmp/err" ||
        fail "$3 with a second link, --line-ends $2: $(cat "$tmp/err")"
    [ "$(stat -c %z "$tmp/d/$1")" = "$changed" ] || fail "$3 with a second link was written over by --line-ends $2"
}
printf 'd\303\251j\303\240 vu\n' >"$tmp/d/utf8 linked.txt"
ln "$tmp/d/utf8 linked.txt" "$tmp/d/utf8 link"
unwritten "utf8 linked.txt" lf "a UTF-8 file of LF line ends"
: >"$tmp/d/empty linked.txt"
ln "$tmp/d/empty linked.txt" "$tmp/d/empty link"
unwritten "empty linked.txt" crlf "an empty file"
(cd "$tmp/d" && "$convert" --in-place --line-ends crlf "utf8 linked.txt") 2>"$tmp/err" ||
    fail "a UTF-8 file with a second link, --line-ends crlf: $(cat "$tmp/err")"
[ "$(od -An -c "$tmp/d/utf8 link" | tr -s ' ')" = " d 303 251 j 303 240 v u \r \n" ] ||
    fail "a UTF-8 file with a second link, --line-ends crlf: $(od -An -c "$tmp/d/utf8 link")"
printf '\357\273\277d\303\251j\303\240 vu\r\n' >"$tmp/d/utf8 linked.txt"
(cd "$tmp/d" && "$convert" --in-place --bom drop "utf8 linked.txt") 2>"$tmp/err" ||
    fail "a UTF-8 file with a second link, --bom drop: $(cat "$tmp/err")"
[ "$(od -An -c "$tmp/d/utf8 link" | tr -s ' ')" = " d 303 251 j 303 240 v u \r \n" ] ||
    fail "a UTF-8 file with a second link, --bom drop: $(od -An -c "$tmp/d/utf8 link")"

# (A file longer than what is written at once: it is read from the copy,
# never from what is being written over.)
python3 -c 'import sys; sys.stdout.buffer.write("Grüße aus München, Ärger über Öl und Süßes\r\n".encode("cp437") * 20000)' \
    >"$tmp/d/long.txt"
ln "$tmp/d/long.txt" "$tmp/d/long link"
expected "$tmp/d/long.txt" cp437 >"$tmp/long.expected"
(cd "$tmp/d" && TMPDIR="$tmp/spool" "$convert" --in-place long.txt) 2>"$tmp/err" ||
    fail "a long file with a second link: $(cat "$tmp/err")"
cmp -s "$tmp/long.expected" "$tmp/d/long link" || fail "a long file with a second link: not converted"

# ... and where its writing fails: put back from the copy and said so;
# where even that fails, the copy is kept and named; where no copy can be
# made, nothing is written.
for case in "write:28::it is as it was" "write,sendfile:28:1:its old content is kept in" \
    "fsync:5::cannot keep its old content to write it where it stands: Input/output error"; do
    calls=${case%%:*} rest=${case#*:}
    number=${rest%%:*} rest=${rest#*:}
    skip=${rest%%:*} want=${rest#*:}
    make_files
    ln "$tmp/d/german cp437.txt" "$tmp/d/second link"
    touch -d '2001-02-03 04:05:06' "$tmp/d/german cp437.txt"
    (cd "$tmp/d" && env TMPDIR="$tmp/spool" LD_PRELOAD="$shim" FAULT_CALL="$calls" FAULT_ERRNO="$number" \
        ${skip:+FAULT_SKIP=$skip} "$convert" --in-place "german cp437.txt") 2>"$tmp/err"
    status=$?
    [ "$status" -eq 2 ] && grep -q "^seqconv-convert: german cp437.txt: .*$want" "$tmp/err" ||
        fail "$calls failing, written where it stands: status $status, $(cat "$tmp/err")"
    kept=$(sed -n 's/.*its old content is kept in //p' "$tmp/err")
    if [ -n "$kept" ]; then
        cmp -s "$tmp/german.old" "$kept" || fail "$calls failing: the copy named is not the old content"
        rm -f "$kept"
    else
        cmp -s "$tmp/german.old" "$tmp/d/second link" || fail "$calls failing, written where it stands: not as it was"
        [ "$(date -r "$tmp/d/german cp437.txt" '+%Y-%m-%d %H:%M:%S')" = "2001-02-03 04:05:06" ] ||
            fail "$calls failing, written where it stands: its time is now $(date -r "$tmp/d/german cp437.txt")"
    fi
    [ -z "$(ls -A "$tmp/spool")" ] || fail "$calls failing: $(ls -A "$tmp/spool") left"
done
rmdir "$tmp/spool"

# -o naming the input: replaced whole where it can be; where it would be
# written in place (a second link), refused and left as it was, never cut
# while it is read.
make_files
(cd "$tmp/d" && "$convert" -o "german cp437.txt" "german cp437.txt") 2>"$tmp/err" ||
    fail "-o naming the input: $(cat "$tmp/err")"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/d/german cp437.txt" || fail "-o naming the input: not its UTF-8"
make_files
ln "$tmp/d/german cp437.txt" "$tmp/d/second link"
(cd "$tmp/d" && "$convert" -o "second link" "german cp437.txt") 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] && grep -q "not converted: the output is the input" "$tmp/err" ||
    fail "-o naming the input by a second link: status $status, $(cat "$tmp/err")"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "-o naming the input by a second link: it was changed"

# -o naming a file with a second link: written where it stands, as '>'
# writes it, whole however many writes it takes; an empty result leaves it
# empty.
make_files
python3 -c 'import sys; sys.stdout.buffer.write("Grüße aus München, Ärger über Öl und Süßes\r\n".encode("cp437") * 20000)' \
    >"$tmp/long.txt"
printf 'old text\n' >"$tmp/d/target" && ln "$tmp/d/target" "$tmp/d/target link"
"$convert" -o "$tmp/d/target" "$tmp/long.txt" 2>"$tmp/err" || fail "-o over a file with a second link: $(cat "$tmp/err")"
expected "$tmp/long.txt" cp437 | cmp -s - "$tmp/d/target link" || fail "-o over a file with a second link: not whole"
: >"$tmp/empty.txt"
"$convert" -o "$tmp/d/target" "$tmp/empty.txt" 2>"$tmp/err" && [ ! -s "$tmp/d/target link" ] ||
    fail "-o over a file with a second link, an empty result: $(wc -c <"$tmp/d/target link") bytes, $(cat "$tmp/err")"

# A file that grows while it is converted (the shim holds the write of
# the new file a while): left as it was, and said.
make_files
(cd "$tmp/d" && exec env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=2 "$convert" --in-place "german cp437.txt") \
    2>"$tmp/err" &
pid=$!
wait_for_new_file "$pid"
printf 'more\r\n' >>"$tmp/d/german cp437.txt"
wait "$pid"
status=$?
[ "$status" -eq 2 ] && grep -q "german cp437.txt: changed while it was converted: left as it was" "$tmp/err" ||
    fail "a file changed while converted: status $status, $(cat "$tmp/err")"
{ cat "$tmp/german.old"; printf 'more\r\n'; } | cmp -s - "$tmp/d/german cp437.txt" ||
    fail "a file changed while converted was replaced"
left=$(cd "$tmp/d" && ls -A | grep -c '^\.' )
[ "$left" -eq 0 ] || fail "a temporary file was left behind"
# ... and one written over by bytes as many, in the same second: told by
# the nanoseconds of its time.
make_files
touch -d '2001-02-03 04:05:06.100' "$tmp/d/german cp437.txt"
(cd "$tmp/d" && exec env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=2 "$convert" --in-place "german cp437.txt") \
    2>"$tmp/err" &
pid=$!
wait_for_new_file "$pid"
tr 'a-z' 'A-Z' <"$tmp/german.old" >"$tmp/d/german cp437.txt"
touch -d '2001-02-03 04:05:06.200' "$tmp/d/german cp437.txt"
wait "$pid"
status=$?
[ "$status" -eq 2 ] && grep -q "german cp437.txt: changed while it was converted: left as it was" "$tmp/err" ||
    fail "a file of the same size changed in the same second: status $status, $(cat "$tmp/err")"
tr 'a-z' 'A-Z' <"$tmp/german.old" | cmp -s - "$tmp/d/german cp437.txt" ||
    fail "a file of the same size changed in the same second was replaced"

# A signal while a result and the report are both being written: neither
# temporary file is left, the old file stays; unnamed files, and named
# ones as on a file system without unnamed files (where the clean-up on
# a signal must remove them).
for no_tmpfile in "" 1; do
    make_files
    (cd "$tmp/d" && exec env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=2 ${no_tmpfile:+FAULT_NO_TMPFILE=1} \
        "$convert" --in-place --report ../r.tsv "german cp437.txt") 2>"$tmp/err" &
    pid=$!
    wait_for_new_file "$pid"
    named=$(cd "$tmp" && find . -name '.*' -type f | wc -l)
    sleep 0.2
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    what="TERM while writing a result and its report${no_tmpfile:+ (named temporary files)}"
    [ "$status" -gt 128 ] || fail "$what: status $status, $(cat "$tmp/err")"
    [ -z "$no_tmpfile" ] || [ "$named" -eq 2 ] || fail "$what: $named named temporary files, not 2"
    left=$(cd "$tmp" && find . -name '.*' -type f | tr '\n' ' ')
    [ -z "$left" ] || fail "$what: left $left"
    cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "$what: the old file was changed"
done

# kill -9 in the middle of the write, which no handler sees: the old file
# whole, and (where the file system has unnamed files) nothing else left.
make_files
(cd "$tmp/d" && exec env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=30 "$convert" --in-place "german cp437.txt") \
    2>"$tmp/err" &
pid=$!
wait_for_new_file "$pid"
unnamed=$(ls -l "/proc/$pid/fd" 2>/dev/null | grep -c "$tmp/d/#")
kill -KILL "$pid"
wait "$pid"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "kill -9 while writing a result: the old file was changed"
left=$(cd "$tmp/d" && ls -A | grep '^\.' | tr '\n' ' ')
[ "$unnamed" -eq 0 ] || [ -z "$left" ] || fail "kill -9 while writing a result: left $left"

# --out-dir over a folder: each result at its input's path under the
# folder, the UTF-8 file copied, nothing for the unsure one, a symbolic
# link not followed, the inputs untouched; a path through ".." refused.
make_files
mkdir "$tmp/d/sub"
mv "$tmp/d/-russian.txt" "$tmp/d/sub/"
ln -s "../german cp437.txt" "$tmp/d/sub/link.txt"
(cd "$tmp/d" && ls -AR | cksum) >"$tmp/before"
(cd "$tmp" && "$convert" --out-dir out/new d) 2>"$tmp/err"
status=$?
(cd "$tmp/d" && ls -AR | cksum) >"$tmp/after"
[ "$status" -eq 1 ] || fail "--out-dir: status $status, $(cat "$tmp/err")"
cmp -s "$tmp/before" "$tmp/after" || fail "--out-dir changed the inputs' folder"
expected "$tmp/german.old" cp437 | cmp -s - "$tmp/out/new/d/german cp437.txt" || fail "--out-dir: the CP437 file"
expected "$tmp/russian.old" koi8-r | cmp -s - "$tmp/out/new/d/sub/-russian.txt" || fail "--out-dir: the KOI8-R file"
cmp -s "$tmp/d/it's utf-8.txt" "$tmp/out/new/d/it's utf-8.txt" || fail "--out-dir: the UTF-8 file is not copied"
made=$(cd "$tmp/out/new/d" && find . -type f -o -type l | LC_ALL=C sort | tr '\n' '|')
[ "$made" = "./ascii.txt|./german cp437.txt|./it's utf-8.txt|./sub/-russian.txt|" ] || fail "--out-dir made $made"
grep -qx "seqconv-convert: 2 converted, 2 already UTF-8, 1 unsure, 1 refused, 0 failed" "$tmp/err" ||
    fail "--out-dir's summary: $(cat "$tmp/err")"
(cd "$tmp/d" && "$convert" --out-dir ../out "../d/ascii.txt") 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] && grep -q 'its path leads out of --out-dir by ".."' "$tmp/err" ||
    fail "--out-dir with a path through ..: status $status, $(cat "$tmp/err")"

# The results under --out-dir are flushed to disk at once at the end: a
# flush that fails is said, status 2.
(cd "$tmp" && env LD_PRELOAD="$shim" FAULT_CALL=syncfs "$convert" -q --out-dir synced d) 2>"$tmp/err"
status=$?
[ "$status" -eq 2 ] && grep -qx "seqconv-convert: cannot flush the results under synced to disk: Input/output error" "$tmp/err" ||
    fail "--out-dir whose flush fails: status $status, $(cat "$tmp/err")"

# An --out-dir inside the folder converted: its results are not taken
# for inputs again (one at a time, so that they are there when the walk
# comes to them).
make_files
(cd "$tmp/d" && "$convert" -j 1 -q --out-dir new .) 2>"$tmp/err"
made=$(cd "$tmp/d/new" && find . -type f | LC_ALL=C sort | tr '\n' '|')
[ "$made" = "./-russian.txt|./ascii.txt|./german cp437.txt|./it's utf-8.txt|" ] ||
    fail "--out-dir inside the folder converted made $made"

# --report: a header and a line a file, tab-separated, the names quoted
# so that none breaks a line or a field (a line break in one included).
make_files
printf 'caf\351 cr\350me\n' >"$tmp/d/$(printf 'two\nlines')"
printf 'plain\n' >"$tmp/d/$(printf 'a\ttab')"
(cd "$tmp/d" && "$convert" -q --dry-run --in-place --report ../report.tsv -- *) 2>"$tmp/err"
[ "$(wc -l <"$tmp/report.tsv")" -eq 9 ] || fail "--report: $(wc -l <"$tmp/report.tsv") lines for 8 files: $(cat "$tmp/report.tsv")"
head -1 "$tmp/report.tsv" | grep -qx "$(printf 'file\tkind\tpage\ttimes\tsure\taction\tbytes in\tbytes out\tlines kept\tline ends in\tline ends out\tmessage')" ||
    fail "--report's header: $(head -1 "$tmp/report.tsv")"
in=$(wc -c <"$tmp/d/german cp437.txt") out=$(expected "$tmp/d/german cp437.txt" cp437 | wc -c)
grep -qxF "$(printf '"german cp437.txt"\tcode-page\tcp437\t0\tyes\twould-convert\t%d\t%d\t0\tcrlf\tcrlf\t-' "$in" "$out")" \
    "$tmp/report.tsv" ||
    fail "--report's line for the CP437 file: $(grep german "$tmp/report.tsv")"
grep -qF "$(printf '"two\\nlines"\tcode-page\t')" "$tmp/report.tsv" || fail "--report: a name with a line break"
grep -qF "$(printf '"a\\ttab"\tascii\t')" "$tmp/report.tsv" || fail "--report: a name with a tab"
awk -F'\t' 'NF != 12 { exit 1 }' "$tmp/report.tsv" || fail "--report: a line without 12 fields"
grep -qF "$(printf '"unsure.txt"\tcode-page\tcp862\t0\tno\tunsure\t')" "$tmp/report.tsv" ||
    fail "--report's line for the unsure file: $(grep unsure "$tmp/report.tsv")"

# --in-place --line-ends lf: a UTF-8 file of CR LF rewritten, one of LF
# left as it was (the same bytes: not replaced).
rm -rf "$tmp/e" && mkdir "$tmp/e"
printf 'd\303\251j\303\240 vu\r\n' >"$tmp/e/crlf.txt"
printf 'd\303\251j\303\240 vu\n' >"$tmp/e/lf.txt"
inode=$(stat -c %i "$tmp/e/lf.txt")
(cd "$tmp/e" && "$convert" -q --in-place --line-ends lf crlf.txt lf.txt) 2>"$tmp/err" ||
    fail "--in-place --line-ends lf: $(cat "$tmp/err")"
cmp -s "$tmp/e/crlf.txt" "$tmp/e/lf.txt" || fail "--in-place --line-ends lf: the CR LF file is not LF"
[ "$(stat -c %i "$tmp/e/lf.txt")" = "$inode" ] || fail "--in-place --line-ends lf: the LF file was replaced"
(cd "$tmp/e" && "$convert" -q --in-place --line-ends crlf lf.txt) 2>"$tmp/err" ||
    fail "--in-place --line-ends crlf: $(cat "$tmp/err")"
[ "$(od -An -c "$tmp/e/lf.txt" | tr -d ' \n')" = "d303251j303240vu\r\n" ] ||
    fail "--in-place --line-ends crlf: the LF file is now $(od -An -c "$tmp/e/lf.txt")"
printf 'one line, its end a CR alone\r' >"$tmp/e/cr.txt"
(cd "$tmp/e" && "$convert" -q --in-place --line-ends crlf cr.txt) 2>"$tmp/err" ||
    fail "--in-place --line-ends crlf on a last CR: $(cat "$tmp/err")"
[ "$(tail -c 2 "$tmp/e/cr.txt" | od -An -c | tr -d ' ')" = "\r\n" ] ||
    fail "--in-place --line-ends crlf: a file's last CR alone is still $(tail -c 2 "$tmp/e/cr.txt" | od -An -c)"

# --to over a folder in place: the UTF-8 file written in CP850, the
# others left as they were; a character cut by the end of a block read
# is checked whole (a block is 128 KiB).
make_files
cp "$tmp/d/it's utf-8.txt" "$tmp/utf8.old"
(cd "$tmp/d" && "$convert" -q --in-place --to cp850 -- "it's utf-8.txt" ascii.txt "german cp437.txt") 2>"$tmp/err"
status=$?
[ "$status" -eq 1 ] && grep -q "german cp437.txt: not converted: --to takes UTF-8" "$tmp/err" ||
    fail "--in-place --to: status $status, $(cat "$tmp/err")"
python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().decode().encode("cp850"))' "$tmp/utf8.old" |
    cmp -s - "$tmp/d/it's utf-8.txt" || fail "--in-place --to cp850: the UTF-8 file is not its CP850"
cmp -s "$tmp/german.old" "$tmp/d/german cp437.txt" || fail "--in-place --to: the CP437 file was changed"
# (The € is cut after two bytes; the é stands where those two and the
# second block fill a piece of 128 KiB, and is cut there unless the piece
# ends before it.)
text='"x" * (128 * 1024 - 2) + "€" + "x" * (128 * 1024 - 4) + "éx\n"'
python3 -c "import sys; sys.stdout.buffer.write(($text).encode())" >"$tmp/e/cut.txt"
"$convert" --to cp1252 "$tmp/e/cut.txt" >"$tmp/e/cut.1252" 2>"$tmp/err" ||
    fail "--to on a character cut by a block's end: $(cat "$tmp/err")"
python3 -c "import sys; sys.stdout.buffer.write(($text).encode('cp1252'))" | cmp -s - "$tmp/e/cut.1252" ||
    fail "--to on a character cut by a block's end: not its CP1252"

# Standard input is kept to be read twice: in memory up to 2 MiB (no
# temporary folder needed), past that in a temporary file that nothing is
# left of; either way converted as the same bytes in a file are.
python3 -c 'import sys; sys.stdout.buffer.write("Grüße aus München, Ärger über Öl und Süßes\r\n".encode("cp437") * 80000)' \
    >"$tmp/e/big.txt"
head -c 100000 "$tmp/e/big.txt" >"$tmp/e/small.txt"
for size in small big; do
    "$convert" "$tmp/e/$size.txt" >"$tmp/e/$size.file" 2>"$tmp/err" || fail "$size file: $(cat "$tmp/err")"
    mkdir "$tmp/spool"
    cat "$tmp/e/$size.txt" | TMPDIR="$tmp/spool" "$convert" >"$tmp/e/$size.pipe" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 0 ] && cmp -s "$tmp/e/$size.file" "$tmp/e/$size.pipe" ||
        fail "$size standard input: status $status, $(cat "$tmp/err")"
    [ -z "$(ls -A "$tmp/spool")" ] || fail "$size standard input left $(ls -A "$tmp/spool")"
    rmdir "$tmp/spool"
done
cat "$tmp/e/small.txt" | TMPDIR="$tmp/none" "$convert" >"$tmp/e/small.pipe" 2>"$tmp/err" &&
    cmp -s "$tmp/e/small.file" "$tmp/e/small.pipe" || fail "small standard input, no temporary folder: $(cat "$tmp/err")"
cat "$tmp/e/big.txt" | TMPDIR="$tmp/none" "$convert" >"$tmp/e/big.pipe" 2>"$tmp/err"
status=$?
[ "$status" -eq 2 ] && [ ! -s "$tmp/e/big.pipe" ] &&
    grep -qx "seqconv-convert: (standard input): cannot keep standard input to read it again: No such file or directory" \
        "$tmp/err" || fail "big standard input, no temporary folder: status $status, $(cat "$tmp/err")"

# Standard input that cannot be read (a folder; a read that fails): said
# as such, status 2.
"$convert" <"$tmp" >/dev/null 2>"$tmp/err"
status=$?
[ "$status" -eq 2 ] && grep -qx "seqconv-convert: (standard input): cannot read: Is a directory" "$tmp/err" ||
    fail "standard input that cannot be read: status $status, $(cat "$tmp/err")"
printf 'text\n' | LD_PRELOAD="$shim" FAULT_CALL=read "$convert" >/dev/null 2>"$tmp/err"
status=$?
[ "$status" -eq 2 ] && grep -qx "seqconv-convert: (standard input): cannot read: Input/output error" "$tmp/err" ||
    fail "standard input whose read fails: status $status, $(cat "$tmp/err")"

# --include and --exclude: on the name, or on the path below the folder
# where the pattern holds a /.
make_files
mkdir "$tmp/d/sub"
cp "$tmp/d/german cp437.txt" "$tmp/d/sub/deep.txt"
cp "$tmp/d/german cp437.txt" "$tmp/d/sub/deep.dat"
(cd "$tmp" && "$convert" --dry-run --out-dir o --include '*.txt' --exclude 'sub/*' --exclude 'uns*' d) \
    2>"$tmp/err"
taken=$(sed -n 's/^seqconv-convert: d\/\(.*\): .*/\1/p' "$tmp/err" | LC_ALL=C sort | tr '\n' '|')
[ "$taken" = "-russian.txt|ascii.txt|german cp437.txt|it's utf-8.txt|" ] || fail "--include and --exclude took $taken"

[ "$failed" -eq 0 ] && echo "seqconv-convert --in-place: every kind of file as it should be"
exit $failed
