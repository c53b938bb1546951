#!/bin/sh
# seqconv-convert -j: a tree of files of every kind converted by several
# worker processes gives what one process gives, byte for byte (the
# results, the lines on standard error in the order of the files, the
# report, the status); a worker killed in the middle of a file leaves
# that file as it was and is reported by its name, the other files
# converted; the progress line shows on a terminal only, and is cleared.
# usage: convert_jobs.sh SEQCONV_CONVERT FAULT_SHIM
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

# A tree of 91 files: prose in six pages, UTF-8, ASCII, UTF-16, unsure
# and binary files, in folders three deep, one name not UTF-8, and a
# symbolic link that makes a loop.
make_tree() {
    rm -rf "$tmp/$1" "$tmp/$1.expected"
    python3 - "$tmp/$1" <<'PY'
import os, sys
root = sys.argv[1]
texts = [("cp437", "Grüße aus München, Ärger über Öl und Süßes.\r\n"),
         ("koi8-r", "Привет, как дела? Всё хорошо, спасибо.\n"),
         ("cp1252", "L’été à Paris, déjà “très” chaud… ça va.\r\n"),
         ("cp1250", "Zażółć gęślą jaźń, łódź płynie.\r\n"),
         ("mac-roman", "Les élèves étaient déjà là, où ça?\r"),
         ("cp866", "Съешь же ещё этих мягких булок, да выпей чаю.\r\n")]
for i in range(90):
    folder = os.path.join(root, "part %d" % (i % 3), "sub" if i % 2 else "")
    os.makedirs(folder, exist_ok=True)
    page, text = texts[i % len(texts)]
    kind = i % 10
    if kind == 7:
        data = (text * (i + 3)).encode()
    elif kind == 8:
        data = (text * 4).encode("utf-16")
    elif kind == 9:
        data = b"\x84\n" if i % 20 == 9 else bytes(range(32)) * 3
    else:
        data = (text * (i + 3)).encode(page)
    open(os.path.join(folder, "file %02d.txt" % i), "wb").write(data)
    # What Python's codecs read in it, where it is text: its result.
    if kind != 9:
        want = os.path.join(root + ".expected", os.path.relpath(folder, root))
        os.makedirs(want, exist_ok=True)
        text = data.decode("utf-16").encode("utf-8-sig") if kind == 8 else data.decode(page if kind < 7 else "utf-8").encode()
        open(os.path.join(want, "file %02d.txt" % i), "wb").write(text)
# A name that is not UTF-8, and a link back up that makes a loop (not
# followed).
name = os.path.join(os.fsencode(root), b"part 1", b"caf\xe9 \xab latin-1 \xbb.txt")
open(name, "wb").write("Grüße aus München\r\n".encode("cp437") * 9)
open(name.replace(os.fsencode(root), os.fsencode(root + ".expected"), 1), "wb").write("Grüße aus München\r\n".encode() * 9)
os.symlink("..", os.path.join(root, "part 0", "loop"))
PY
}

listing() { (cd "$1" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do printf '%s ' "$f"; cksum <"$f"; done); }

make_tree tree
# (A run that never ends, workers waiting on each other, is cut short by
# timeout: status 124.)
for jobs in 1 5; do
    (cd "$tmp" && timeout 120 "$convert" -j $jobs -v --out-dir "out$jobs" --report "report$jobs" tree) 2>"$tmp/err$jobs"
    echo $? >"$tmp/status$jobs"
    # (Then every run with workers would hang: the rest is not run.)
    [ "$(cat "$tmp/status$jobs")" != 124 ] || { echo "FAILED: -j $jobs over the tree never ended"; exit 1; }
done
[ "$(cat "$tmp/status1")" = 1 ] || fail "-j 1 over the tree: status $(cat "$tmp/status1"), $(tail -3 "$tmp/err1")"
cmp -s "$tmp/status1" "$tmp/status5" || fail "-j 5 over the tree: status $(cat "$tmp/status5")"
cmp -s "$tmp/err1" "$tmp/err5" || fail "-j 5 says otherwise than -j 1: $(diff "$tmp/err1" "$tmp/err5" | head -5)"
cmp -s "$tmp/report1" "$tmp/report5" || fail "-j 5 reports otherwise than -j 1"
[ "$(listing "$tmp/out1")" = "$(listing "$tmp/out5")" ] || fail "-j 5 writes another tree than -j 1"
grep -qx "seqconv-convert: 73 converted, 9 already UTF-8, 5 unsure, 4 refused, 0 failed" "$tmp/err5" ||
    fail "-j 5's summary: $(tail -1 "$tmp/err5")"
[ "$(listing "$tmp/out1/tree")" = "$(listing "$tmp/tree.expected")" ] ||
    fail "-j 1 --out-dir: not as Python's codecs read them: $(listing "$tmp/out1/tree" | diff - "$(listing "$tmp/tree.expected")" | head -3)"
[ "$(grep -c '^seqconv-convert: tree/' "$tmp/err1")" -eq 91 ] || fail "-v names $(grep -c '^seqconv-convert: tree/' "$tmp/err1") of 91 files"

# In place, by five workers: each file as one process makes it.
make_tree inplace
(cd "$tmp" && "$convert" -j 5 -q --in-place inplace) 2>"$tmp/err"
(cd "$tmp/out1/tree" && find . -type f) | while IFS= read -r name; do
    cmp -s "$tmp/out1/tree/$name" "$tmp/inplace/$name" || echo "$name"
done >"$tmp/differ"
[ -s "$tmp/differ" ] && fail "-j 5 --in-place: not as -j 1 --out-dir makes them: $(cat "$tmp/differ")"
[ -z "$(find "$tmp/inplace" -name '.*' -type f)" ] || fail "-j 5 --in-place left $(find "$tmp/inplace" -name '.*')"

# A long file first, then more small ones than are told ahead of it: the
# small ones wait their turn, each told once.
rm -rf "$tmp/w" && mkdir -p "$tmp/w/t"
python3 - "$tmp/w/t" <<'PY'
import os, sys
line = "Grüße aus München, Ärger über Öl und Süßes.\r\n".encode("cp437")
open(os.path.join(sys.argv[1], "000 long.txt"), "wb").write(line * 600000)
for i in range(300):
    open(os.path.join(sys.argv[1], "small %03d.txt" % i), "wb").write(line)
PY
for jobs in 1 4; do
    (cd "$tmp/w" && "$convert" -j $jobs -v --dry-run --out-dir o t) 2>"$tmp/w/err$jobs"
done
cmp -s "$tmp/w/err1" "$tmp/w/err4" && [ "$(wc -l <"$tmp/w/err4")" -eq 302 ] ||
    fail "a long file before 300 small ones, -j 4: $(wc -l <"$tmp/w/err4") lines, $(diff "$tmp/w/err1" "$tmp/w/err4" | head -3)"

# A worker killed in the middle of a file (the shim holds each write of
# a result): that file is left as it was and named, the others done.
rm -rf "$tmp/k" && mkdir "$tmp/k"
for name in a b c; do
    printf 'Gr\201\341e aus M\201nchen, \216rger \201ber \231l und S\201\341es.\r\n' >"$tmp/k/$name.txt"
done
cp "$tmp/k/b.txt" "$tmp/b.old"
(cd "$tmp/k" && exec env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=3 "$convert" -j 3 --in-place a.txt b.txt c.txt) \
    2>"$tmp/err" &
pid=$!
worker=
for _ in $(seq 100); do
    for child in $(ps -o pid= --ppid "$pid"); do
        ls -l "/proc/$child/fd" 2>/dev/null | grep -q '/k/b\.txt$' && worker=$child
    done
    [ -n "$worker" ] && break
    sleep 0.05
done
if [ -z "$worker" ]; then
    fail "no worker writing b.txt was found"
    kill "$pid"
else
    kill -KILL "$worker"
fi
wait "$pid"
status=$?
[ "$status" -eq 2 ] || fail "a worker killed: status $status, $(cat "$tmp/err")"
grep -qx "seqconv-convert: b.txt: the process converting it ended by signal 9: Killed" "$tmp/err" ||
    fail "a worker killed: $(cat "$tmp/err")"
grep -qx "seqconv-convert: 2 converted, 0 already UTF-8, 0 unsure, 0 refused, 1 failed" "$tmp/err" ||
    fail "a worker killed, the summary: $(cat "$tmp/err")"
cmp -s "$tmp/b.old" "$tmp/k/b.txt" || fail "a worker killed: b.txt was changed"
left=$(cd "$tmp/k" && ls -A | tr '\n' ' ')
[ "$left" = "a.txt b.txt c.txt " ] || fail "a worker killed: the folder holds $left"
for name in a c; do
    python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().decode("cp437").encode())' \
        "$tmp/b.old" | cmp -s - "$tmp/k/$name.txt" || fail "a worker killed: $name.txt was not converted"
done

# As an ordinary user (where the test runs as root): a file and a folder
# that user cannot read are named in their turn and reported, status 2,
# the other files converted, by one process or five alike.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && ! as_nobody test -x "$convert"; then
    echo "user nobody cannot run $convert (a folder of its path is closed): the check of what it cannot read is skipped"
elif [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
    rm -rf "$tmp/u" && mkdir -p "$tmp/u/t/closed"
    for name in a b c d; do cp "$tmp/b.old" "$tmp/u/t/$name.txt"; done
    cp "$tmp/b.old" "$tmp/u/t/secret.txt" && cp "$tmp/b.old" "$tmp/u/t/closed/inside.txt"
    chown -R 65534:65534 "$tmp/u"
    chmod 000 "$tmp/u/t/secret.txt" "$tmp/u/t/closed"
    chmod 755 "$tmp"
    for jobs in 1 5; do
        as_nobody sh -c 'cd "$1" && "$2" -j "$3" --out-dir "o$3" --report "r$3" t' \
            sh "$tmp/u" "$convert" "$jobs" 2>"$tmp/u/err$jobs"
        echo $? >"$tmp/u/status$jobs"
    done
    [ "$(cat "$tmp/u/status1")" = 2 ] && grep -qx "seqconv-convert: t/secret.txt: cannot read: Permission denied" "$tmp/u/err1" &&
        grep -qx "seqconv-convert: t/closed: cannot read: Permission denied" "$tmp/u/err1" &&
        grep -qx "seqconv-convert: 4 converted, 0 already UTF-8, 0 unsure, 0 refused, 2 failed" "$tmp/u/err1" ||
        fail "files an ordinary user cannot read: status $(cat "$tmp/u/status1"), $(cat "$tmp/u/err1")"
    cmp -s "$tmp/u/err1" "$tmp/u/err5" && cmp -s "$tmp/u/r1" "$tmp/u/r5" && cmp -s "$tmp/u/status1" "$tmp/u/status5" ||
        fail "files an ordinary user cannot read: -j 5 says otherwise than -j 1: $(diff "$tmp/u/err1" "$tmp/u/err5")"
    grep -q '^"t/closed"	-	-	0	no	failed	' "$tmp/u/r1" || fail "a folder that cannot be read is not in the report"
    chmod 755 "$tmp/u/t/closed"
fi

# -j takes a count from 1 to 64.
for bad in 0 65 x ""; do
    "$convert" -j "$bad" --in-place "$tmp/k/a.txt" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "-j '$bad': status $status, $(cat "$tmp/err")"
done

# The progress line: on a terminal only, for a run over a second (the
# shim holds each write a second), and cleared at the end.
if command -v script >/dev/null 2>&1; then
    rm -rf "$tmp/p" && mkdir "$tmp/p"
    cp "$tmp/b.old" "$tmp/p/a.txt" && cp "$tmp/b.old" "$tmp/p/b.txt" && cp "$tmp/b.old" "$tmp/p/c.txt"
    (cd "$tmp/p" && script -qec "env LD_PRELOAD='$shim' FAULT_CALL=write FAULT_SLEEP=1 '$convert' -j 1 --out-dir o a.txt b.txt c.txt" \
        /dev/null) >"$tmp/tty" 2>&1 </dev/null
    grep -aq 'seqconv-convert: [12] files\?, 0.0 MiB, [0-9.]* MiB/s' "$tmp/tty" || fail "no progress line on a terminal: $(od -c "$tmp/tty" | head)"
    tr '\r' '\n' <"$tmp/tty" | grep -a 'converted, ' | grep -q "$(printf '^\033\\[Kseqconv-convert: 3 converted')" ||
        fail "the progress line is not cleared before the summary: $(od -c "$tmp/tty" | tail)"
    (cd "$tmp/p" && env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=1 "$convert" -j 1 --out-dir o2 a.txt b.txt c.txt) \
        2>"$tmp/err"
    ! grep -q 'MiB/s' "$tmp/err" || fail "a progress line where standard error is no terminal: $(cat "$tmp/err")"
    (cd "$tmp/p" && script -qec "'$convert' -j 1 --out-dir o3 a.txt b.txt c.txt" /dev/null) >"$tmp/tty" 2>&1 </dev/null
    ! grep -aq 'MiB/s' "$tmp/tty" || fail "a progress line on a terminal for a run under a second: $(cat "$tmp/tty")"
else
    echo "no script(1): the progress line's check is skipped"
fi

[ "$failed" -eq 0 ] && echo "seqconv-convert -j: the workers give what one process gives"
exit $failed
