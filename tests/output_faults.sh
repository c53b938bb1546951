#!/bin/sh
# seqconv-table -o when a system call of its writer fails (by a preloaded
# library, tests/fault_shim.cpp) and when a signal comes in the middle of
# the write: each failure is reported with the file's name and status 1,
# the old file stays as it was (or, where only the folder's flush failed,
# the new one stands whole), and no temporary file is left behind.
# usage: output_faults.sh SEQCONV_TABLE FAULT_SHIM
set -u
maker=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shim=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
# A sanitizer's runtime wants to come first; the shim must.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

printf '\275 \233\n\276 \235' >"$tmp/expected"
printf 'the old file, longer than the table that replaces it\n' >"$tmp/old"

new_case() {
    rm -rf "$tmp/c"
    mkdir "$tmp/c"
    cp "$tmp/old" "$tmp/c/t.tab"
}

left() { (cd "$tmp/c" && ls -A | tr '\n' ' '); }

# run CALL [VARIABLE=VALUE...]: the maker with that call failing.
run() {
    call=$1
    shift
    (cd "$tmp/c" && env LD_PRELOAD="$shim" FAULT_CALL="$call" "$@" "$maker" CP437 CP850 -o t.tab) \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
}

# The shim works: with no call chosen the table is written.
new_case
run none
[ "$status" -eq 0 ] && cmp -s "$tmp/expected" "$tmp/c/t.tab" ||
    fail "with the shim and no fault: status $status, $(cat "$tmp/err")"

# Each call of a replace, failing: the old file kept whole, the reason given.
for case in "openat:EIO:cannot write t.tab: Input/output error" "openat:ENOSPC:cannot write t.tab: No space left on device" \
    "write:ENOSPC:cannot write t.tab: No space left on device" \
    "fsync:EIO:cannot write t.tab: Input/output error" \
    "fchmod:EPERM:cannot give the new table the mode of t.tab: Operation not permitted" \
    "close:EIO:cannot write t.tab: Input/output error" \
    "linkat:EIO:cannot write t.tab: Input/output error" \
    "renameat:EXDEV:cannot replace t.tab: Invalid cross-device link"; do
    call=${case%%:*} rest=${case#*:}
    name=${rest%%:*} want="seqconv-table: ${rest#*:}"
    number=$(python3 -c "import errno; print(errno.$name)")
    new_case
    run "$call" FAULT_ERRNO="$number" FAULT_PATH=.t.tab.
    [ "$status" -eq 1 ] || fail "$call failing ($name): status $status"
    grep -qxF "$want" "$tmp/err" || fail "$call failing ($name): $(cat "$tmp/err")"
    cmp -s "$tmp/old" "$tmp/c/t.tab" || fail "$call failing ($name): the old file was changed"
    [ "$(left)" = "t.tab " ] || fail "$call failing ($name): the folder holds $(left)"
done

# The folder's flush failing: the table is in place, and that is said.
new_case
run fsync-folder FAULT_ERRNO=5
[ "$status" -eq 1 ] || fail "the folder's flush failing: status $status"
grep -qxF "seqconv-table: replaced, but cannot flush to disk the folder of t.tab: Input/output error" "$tmp/err" ||
    fail "the folder's flush failing: $(cat "$tmp/err")"
cmp -s "$tmp/expected" "$tmp/c/t.tab" || fail "the folder's flush failing: the new table is not whole in place"
[ "$(left)" = "t.tab " ] || fail "the folder's flush failing: the folder holds $(left)"

# A new file whose temporary file cannot be made: nothing is left.
rm -rf "$tmp/c" && mkdir "$tmp/c"
run openat FAULT_ERRNO=28 FAULT_PATH=.t.tab.
[ "$status" -eq 1 ] && grep -qxF "seqconv-table: cannot create a file in .: No space left on device" "$tmp/err" ||
    fail "a new file that cannot be made: status $status, $(cat "$tmp/err")"
[ -z "$(left)" ] || fail "a new file that cannot be made: the folder holds $(left)"

# Root, over another user's file: the owner cannot be given. Where EPERM
# says so, the file is written in place, as '>' writes it; another
# failure is reported and the old file kept.
if [ "$(id -u)" -eq 0 ]; then
    new_case
    chown 65534:65534 "$tmp/c/t.tab"
    run fchown FAULT_ERRNO=5
    [ "$status" -eq 1 ] && grep -qxF "seqconv-table: cannot give the new table the owner of t.tab: Input/output error" \
        "$tmp/err" || fail "fchown failing: status $status, $(cat "$tmp/err")"
    cmp -s "$tmp/old" "$tmp/c/t.tab" && [ "$(left)" = "t.tab " ] || fail "fchown failing: the file or folder changed"
    new_case
    chown 65534:65534 "$tmp/c/t.tab"
    inode=$(stat -c %i "$tmp/c/t.tab")
    run fchown FAULT_ERRNO=1
    [ "$status" -eq 0 ] && cmp -s "$tmp/expected" "$tmp/c/t.tab" &&
        [ "$(stat -c %i:%u "$tmp/c/t.tab")" = "$inode:65534" ] ||
        fail "fchown refused: status $status, $(stat -c %i:%u "$tmp/c/t.tab"), $(cat "$tmp/err")"
fi

# An extended attribute that cannot be given to the new file: written in
# place, the attribute kept.
new_case
if python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.origin", b"test")' "$tmp/c/t.tab" 2>/dev/null; then
    inode=$(stat -c %i "$tmp/c/t.tab")
    run fsetxattr FAULT_ERRNO=95
    [ "$status" -eq 0 ] && cmp -s "$tmp/expected" "$tmp/c/t.tab" && [ "$(stat -c %i "$tmp/c/t.tab")" = "$inode" ] ||
        fail "fsetxattr failing: status $status, $(cat "$tmp/err")"
    python3 -c 'import os, sys; assert os.getxattr(sys.argv[1], "user.origin") == b"test"' "$tmp/c/t.tab" ||
        fail "fsetxattr failing: the attribute is gone"
    [ "$(left)" = "t.tab " ] || fail "fsetxattr failing: the folder holds $(left)"
else
    echo "no user attributes on $tmp: the check of a failing fsetxattr is skipped"
fi

# A signal in the middle of the write (the shim holds the write): the
# old file kept and the temporary file gone, for every signal that ends
# the program.
for sig in HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF XCPU PIPE IO PWR RTMIN RTMAX; do
    new_case
    # (A job in the background starts with SIGINT and SIGQUIT ignored,
    # and Python ignores SIGPIPE: they are given back their default.)
    (cd "$tmp/c" && exec python3 -c 'import os, signal, sys
for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE):
    signal.signal(s, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' env LD_PRELOAD="$shim" FAULT_CALL=write FAULT_SLEEP=30 "$maker" CP437 CP850 \
        -o t.tab) 2>"$tmp/err" &
    pid=$!
    # Until the temporary file is open (unnamed, or named where the file
    # system has no unnamed files), and the write has begun.
    for _ in $(seq 100); do
        ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -e "$tmp/c/#" -e "$tmp/c/\.t\.tab\." && break
        sleep 0.05
    done
    sleep 0.2
    kill -s "$sig" "$pid" 2>/dev/null || kill "-$(kill -l "$sig" 2>/dev/null || echo "$sig")" "$pid"
    wait "$pid"
    status=$?
    [ "$status" -gt 128 ] || fail "SIG$sig during the write: status $status, $(cat "$tmp/err")"
    cmp -s "$tmp/old" "$tmp/c/t.tab" || fail "SIG$sig during the write: the old file was changed"
    [ "$(left)" = "t.tab " ] || fail "SIG$sig during the write: the folder holds $(left)"
done

[ "$failed" -eq 0 ] && echo "seqconv-table -o: every failing call and signal leaves the old file whole"
exit $failed
