#!/bin/sh
# seqconv-table -o: what each kind of path gets, never what '>' could not
# do. A device or FIFO is written where it is, a link is followed, our own
# descriptors' names write through them, a file '>' may not open is
# refused, a regular file is replaced whole (keeping its mode and owner)
# or left as it was, or written in place where its owner, second link or
# folder rule out a new file; '-' is standard output, and no temporary
# file is ever left behind. Run as root, the checks that need it (a device node, a file
# of another user) run too, and the rest runs again as user nobody.
# usage: output.sh SEQCONV_TABLE
set -u
maker=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
trap 'chattr -a "$tmp/c" 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
chmod 755 "$tmp"
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# The table of two pairs that every case writes.
printf '\275 \233\n\276 \235' >"$tmp/expected"
printf 'the old file, longer than the table that replaces it\n' >"$tmp/old"

# make CASE_DIR ARGS...: runs the maker in CASE_DIR with -o and ARGS,
# standard error to CASE_DIR/../err, status to $status.
make_table() {
    dir=$1
    shift
    (cd "$dir" && "$maker" CP437 CP850 "$@") >"$dir.out" 2>"$dir.err"
    status=$?
}

# Nothing but the names given may be in the folder: no temporary file.
only() {
    dir=$1
    shift
    left=$(cd "$dir" && ls -A | LC_ALL=C sort | tr '\n' ' ')
    want=$( [ "$#" -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
    [ "$left" = "$want" ] || fail "$dir holds '$left', not '$want'"
}

same() {  # what file expected
    cmp -s "$2" "$3" || fail "$1: $(od -An -c "$3" | head -3)"
}

mode_of() { stat -c %a "$1"; }

# ACLs by their extended attributes (no tool of the acl package needed):
# acl FILE access|default USER GROUP OTHER [UID:PERM] sets one, with a mask
# where a named user is given; acl_of FILE KIND prints it as acl_text does.
acl() {
    python3 - "$@" <<'PY'
import os, struct, sys
path, kind, user, group, other = sys.argv[1:6]
entries = [(0x01, int(user), 0xFFFFFFFF)]
named = [tuple(map(int, e.split(":"))) for e in sys.argv[6:]]
entries += [(0x02, perm, uid) for uid, perm in named]
entries.append((0x04, int(group), 0xFFFFFFFF))
if named:
    entries.append((0x10, 7, 0xFFFFFFFF))
entries.append((0x20, int(other), 0xFFFFFFFF))
try:
    os.setxattr(path, "system.posix_acl_" + kind, struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries))
except OSError:
    sys.exit(1)
PY
}
acl_of() {
    python3 - "$@" <<'PY'
import os, struct, sys
try:
    raw = os.getxattr(sys.argv[1], "system.posix_acl_" + sys.argv[2])
except OSError:
    raw = b""
print(" ".join("%x:%d:%d" % (tag, perm, uid if uid != 0xFFFFFFFF else -1)
               for tag, perm, uid in struct.iter_unpack("<HHI", raw[4:])))
PY
}
acl_text() {
    user=$1 group=$2 other=$3
    shift 3
    printf '1:%s:-1' "$user"
    for e in "$@"; do printf ' 2:%s:%s' "${e#*:}" "${e%%:*}"; done
    printf ' 4:%s:-1' "$group"
    [ "$#" -gt 0 ] && printf ' 10:7:-1'
    printf ' 20:%s:-1\n' "$other"
}
owner_of() { stat -c %u:%g "$1"; }

new_case() {
    rm -rf "$tmp/c" "$tmp/c.out" "$tmp/c.err"
    mkdir "$tmp/c"
    chmod 777 "$tmp/c"
}

# Each check takes a case folder that the current user may write.
user_checks() {
    who=$1

    new_case
    make_table "$tmp/c" -o -
    [ "$status" -eq 0 ] || fail "$who: -o - exits $status"
    same "$who: -o - writes standard output" "$tmp/expected" "$tmp/c.out"
    only "$tmp/c"

    new_case
    (umask 027 && make_table "$tmp/c" -o new.tab)
    same "$who: a new file" "$tmp/expected" "$tmp/c/new.tab"
    [ "$(mode_of "$tmp/c/new.tab")" = 640 ] || fail "$who: a new file under umask 027 has mode $(mode_of "$tmp/c/new.tab")"
    only "$tmp/c" new.tab

    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    chmod 600 "$tmp/c/t.tab"
    make_table "$tmp/c" -o t.tab
    same "$who: an existing file" "$tmp/expected" "$tmp/c/t.tab"
    [ "$(mode_of "$tmp/c/t.tab")" = 600 ] || fail "$who: a file of mode 600 now has $(mode_of "$tmp/c/t.tab")"
    only "$tmp/c" t.tab

    new_case
    echo old >"$tmp/c/target.tab"
    chmod 640 "$tmp/c/target.tab"
    ln -s target.tab "$tmp/c/link.tab"
    make_table "$tmp/c" -o link.tab
    [ -L "$tmp/c/link.tab" ] || fail "$who: the link was replaced"
    same "$who: a link's target" "$tmp/expected" "$tmp/c/target.tab"
    [ "$(mode_of "$tmp/c/target.tab")" = 640 ] || fail "$who: a link's target lost its mode"
    only "$tmp/c" link.tab target.tab

    new_case
    mkdir "$tmp/c/sub"
    echo old >"$tmp/c/sub/t.tab"
    ln -s t.tab "$tmp/c/sub/link.tab"
    make_table "$tmp/c" -o sub/link.tab
    [ -L "$tmp/c/sub/link.tab" ] || fail "$who: a link in a folder was replaced"
    same "$who: a relative link in a folder, followed from that folder" "$tmp/expected" "$tmp/c/sub/t.tab"
    only "$tmp/c" sub
    only "$tmp/c/sub" link.tab t.tab

    new_case
    mkdir "$tmp/c/sub"
    ln -s ../c/sub/made.tab "$tmp/c/dangling.tab"
    ln -s dangling.tab "$tmp/c/chain.tab"
    make_table "$tmp/c" -o chain.tab
    [ -L "$tmp/c/dangling.tab" ] && [ -L "$tmp/c/chain.tab" ] || fail "$who: a dangling link was replaced"
    same "$who: a dangling link's target, through two links" "$tmp/expected" "$tmp/c/sub/made.tab"
    only "$tmp/c/sub" made.tab

    new_case
    mkfifo "$tmp/c/fifo"
    # The reader gives up if no writer comes, so that a failing maker
    # cannot leave the test waiting.
    timeout 20 cat "$tmp/c/fifo" >"$tmp/c.read" &
    make_table "$tmp/c" -o fifo
    wait
    [ -p "$tmp/c/fifo" ] || fail "$who: the FIFO was replaced"
    same "$who: a FIFO being read" "$tmp/expected" "$tmp/c.read"
    only "$tmp/c" fifo

    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    # The limit on the maker alone: its messages go through a pipe, which
    # the limit does not cover.
    err=$(cd "$tmp/c" && sh -c 'ulimit -f 0 && "$0" CP437 CP850 -o t.tab; echo "status $?"' "$maker" 2>&1)
    [ "$err" = "seqconv-table: cannot write t.tab: File too large
status 1" ] || fail "$who: over a file-size limit: $err"
    same "$who: a file over a file-size limit stays" "$tmp/old" "$tmp/c/t.tab"
    only "$tmp/c" t.tab

    # A folder the user may not write: an existing file is written in
    # place, as '>' writes it; a new one cannot be made.
    new_case
    mkdir "$tmp/c/ro"
    cp "$tmp/old" "$tmp/c/ro/t.tab"
    chmod 666 "$tmp/c/ro/t.tab"
    inode=$(stat -c %i "$tmp/c/ro/t.tab")
    chmod 555 "$tmp/c/ro"
    if [ "$(id -u)" -ne 0 ]; then
        make_table "$tmp/c" -o ro/t.tab
        [ "$status" -eq 0 ] || fail "$who: a file in a read-only folder: status $status, $(cat "$tmp/c.err")"
        same "$who: a file in a read-only folder, written in place" "$tmp/expected" "$tmp/c/ro/t.tab"
        [ "$(stat -c %i:%a "$tmp/c/ro/t.tab")" = "$inode:666" ] ||
            fail "$who: a file in a read-only folder is now $(stat -c %i:%a "$tmp/c/ro/t.tab"), was $inode:666"
        only "$tmp/c/ro" t.tab
        make_table "$tmp/c" -o ro/new.tab
        [ "$status" -eq 1 ] || fail "$who: a new file in a read-only folder: status $status"
        grep -qx 'seqconv-table: cannot create a file in ro: Permission denied' "$tmp/c.err" ||
            fail "$who: a new file in a read-only folder: $(cat "$tmp/c.err")"
        only "$tmp/c/ro" t.tab
    fi
    chmod 755 "$tmp/c/ro"

    # A file '>' may not open is refused with '>''s reason, and kept.
    if [ "$(id -u)" -ne 0 ]; then
        new_case
        cp "$tmp/old" "$tmp/c/t.tab"
        chmod 444 "$tmp/c/t.tab"
        make_table "$tmp/c" -o t.tab
        [ "$status" -eq 1 ] || fail "$who: a file of mode 444: status $status"
        grep -qx 'seqconv-table: cannot write t.tab: Permission denied' "$tmp/c.err" ||
            fail "$who: a file of mode 444: $(cat "$tmp/c.err")"
        same "$who: a file of mode 444 stays" "$tmp/old" "$tmp/c/t.tab"
        only "$tmp/c" t.tab
    fi

    # A second hard link: both names keep showing the one file.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    ln "$tmp/c/t.tab" "$tmp/c/hard.tab"
    make_table "$tmp/c" -o t.tab
    same "$who: a file with a second link" "$tmp/expected" "$tmp/c/t.tab"
    same "$who: the second link of a file" "$tmp/expected" "$tmp/c/hard.tab"
    [ "$(stat -c %h "$tmp/c/t.tab")" = 2 ] || fail "$who: a file with a second link lost it"
    only "$tmp/c" hard.tab t.tab

    # The longest names a folder takes, new and replaced: the temporary
    # file's name must fit too.
    new_case
    long=$(printf '%0255d' 0)
    make_table "$tmp/c" -o "$long"
    [ "$status" -eq 0 ] || fail "$who: a new file of a 255-byte name: $(cat "$tmp/c.err")"
    make_table "$tmp/c" -o "$long"
    [ "$status" -eq 0 ] || fail "$who: a file of a 255-byte name replaced: $(cat "$tmp/c.err")"
    same "$who: a file of a 255-byte name" "$tmp/expected" "$tmp/c/$long"
    only "$tmp/c" "$long"

    # Our own descriptors, by each of their names, are written where they
    # stand: appended to, or after what went before, never replaced.
    for name in /dev/stdout /proc/self/fd/1 /dev/fd/1 link-to-stdout; do
        new_case
        ln -s /dev/stdout "$tmp/c/link-to-stdout"
        echo before >"$tmp/c/log"
        inode=$(stat -c %i "$tmp/c/log")
        (cd "$tmp/c" && "$maker" CP437 CP850 -o "$name" >>log 2>"$tmp/c.err")
        status=$?
        { echo before; cat "$tmp/expected"; } >"$tmp/c.want"
        [ "$status" -eq 0 ] || fail "$who: -o $name >>log: status $status, $(cat "$tmp/c.err")"
        same "$who: -o $name >>log" "$tmp/c.want" "$tmp/c/log"
        [ "$(stat -c %i "$tmp/c/log")" = "$inode" ] || fail "$who: -o $name >>log replaced the log"
        only "$tmp/c" link-to-stdout log
    done
    new_case
    (cd "$tmp/c" && { echo HEADER; "$maker" CP437 CP850 -o /dev/fd/3 3>&1; echo FOOTER; } >group.tab)
    { echo HEADER; cat "$tmp/expected"; echo FOOTER; } >"$tmp/c.want"
    same "$who: -o /dev/fd/3 in a group of commands" "$tmp/c.want" "$tmp/c/group.tab"
    make_table "$tmp/c" -o /dev/fd/9
    [ "$status" -eq 1 ] || fail "$who: -o /dev/fd/9, not open: status $status"
    grep -qx 'seqconv-table: cannot write /dev/fd/9: Bad file descriptor' "$tmp/c.err" ||
        fail "$who: -o /dev/fd/9, not open: $(cat "$tmp/c.err")"

    # The folder of our descriptors by its other names, through a pipe
    # too: /proc/thread-self/fd/1, /proc/PID/fd/1, a relative link.
    new_case
    up=$(printf '%s\n' "$tmp/c" | sed 's|[^/][^/]*|..|g; s|^/||')
    ln -s "$up/proc/self/fd/1" "$tmp/c/relative-stdout"
    for name in /proc/thread-self/fd/1 'pid' relative-stdout; do
        if [ "$name" = pid ]; then
            out=$(cd "$tmp/c" && sh -c 'exec "$1" CP437 CP850 -o "/proc/$$/fd/1"' sh "$maker" 2>"$tmp/c.err" | od -An -tx1)
        else
            out=$(cd "$tmp/c" && "$maker" CP437 CP850 -o "$name" 2>"$tmp/c.err" | od -An -tx1)
        fi
        [ "$out" = "$(od -An -tx1 "$tmp/expected")" ] || fail "$who: -o $name into a pipe: $out, $(cat "$tmp/c.err")"
    done
    only "$tmp/c" relative-stdout

    # What a file carries beside its bytes stays with it when replaced: an
    # extended attribute, a flag (chattr's d), an ACL.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    if python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.origin", b"kept")' "$tmp/c/t.tab" 2>/dev/null; then
        make_table "$tmp/c" -o t.tab
        same "$who: a file with an extended attribute" "$tmp/expected" "$tmp/c/t.tab"
        python3 -c 'import os, sys; assert os.getxattr(sys.argv[1], "user.origin") == b"kept"' "$tmp/c/t.tab" ||
            fail "$who: a replaced file lost its extended attribute"
        only "$tmp/c" t.tab
    else
        echo "no user attributes on $tmp: that check is skipped"
    fi
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    if chattr +d "$tmp/c/t.tab" 2>/dev/null; then
        make_table "$tmp/c" -o t.tab
        same "$who: a file with a flag" "$tmp/expected" "$tmp/c/t.tab"
        lsattr "$tmp/c/t.tab" | cut -d' ' -f1 | grep -q d || fail "$who: a replaced file lost its flag d"
        only "$tmp/c" t.tab
    else
        echo "no flags on $tmp: that check is skipped"
    fi
    # An ACL granting user nobody read and write, and a folder whose
    # default ACL grants others write: a new file gets the mode and ACL
    # that '>' gives it, a replaced one keeps its own.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    if acl "$tmp/c/t.tab" access 6 4 0 65534:6 && acl "$tmp/c" default 6 4 6; then
        make_table "$tmp/c" -o t.tab
        same "$who: a file with an ACL" "$tmp/expected" "$tmp/c/t.tab"
        [ "$(acl_of "$tmp/c/t.tab" access)" = "$(acl_text 6 4 0 65534:6)" ] ||
            fail "$who: a replaced file's ACL is now $(acl_of "$tmp/c/t.tab" access)"
        : >"$tmp/c/by-shell.tab"
        make_table "$tmp/c" -o new.tab
        [ "$(mode_of "$tmp/c/new.tab") $(acl_of "$tmp/c/new.tab" access)" = \
            "$(mode_of "$tmp/c/by-shell.tab") $(acl_of "$tmp/c/by-shell.tab" access)" ] ||
            fail "$who: a new file in a folder of a default ACL: $(mode_of "$tmp/c/new.tab"), '>' gives" \
                "$(mode_of "$tmp/c/by-shell.tab")"
        only "$tmp/c" by-shell.tab new.tab t.tab
    else
        echo "no ACLs on $tmp: that check is skipped"
    fi

    # A name with a line break: the message stays one line.
    new_case
    make_table "$tmp/c" -o "$(printf 'no\nsuch/t.tab')"
    [ "$(cat "$tmp/c.err")" = "seqconv-table: cannot create a file in 'no\\nsuch': No such file or directory" ] ||
        fail "$who: a name with a line break: $(cat "$tmp/c.err")"

    new_case
    mkdir "$tmp/c/d"
    for path in d d/; do
        make_table "$tmp/c" -o "$path"
        [ "$status" -eq 1 ] || fail "$who: -o $path, a folder: status $status"
        grep -qx "seqconv-table: cannot write $path: Is a directory" "$tmp/c.err" ||
            fail "$who: -o $path, a folder: $(cat "$tmp/c.err")"
    done
    only "$tmp/c/d"

    new_case
    make_table "$tmp/c" -o missing/t.tab
    grep -qx 'seqconv-table: cannot create a file in missing: No such file or directory' "$tmp/c.err" ||
        fail "$who: a missing folder: $(cat "$tmp/c.err")"
    only "$tmp/c"

    if [ -w /dev/full ]; then
        new_case
        make_table "$tmp/c" -o /dev/full
        [ "$status" -eq 1 ] || fail "$who: /dev/full: status $status"
        grep -qx 'seqconv-table: cannot write /dev/full: No space left on device' "$tmp/c.err" ||
            fail "$who: /dev/full: $(cat "$tmp/c.err")"
        [ -c /dev/full ] || fail "$who: /dev/full is no longer a device"
    fi
}

user_checks "$(id -un)"

if [ "$(id -u)" -eq 0 ]; then
    # A device node of our own: /dev/null's and /dev/full's numbers.
    new_case
    mknod "$tmp/c/null" c 1 3 && mknod "$tmp/c/full" c 1 7
    make_table "$tmp/c" -o null
    [ "$status" -eq 0 ] && [ -c "$tmp/c/null" ] || fail "a device node: status $status, replaced?"
    make_table "$tmp/c" -o full
    [ "$status" -eq 1 ] && [ -c "$tmp/c/full" ] || fail "a full device node: status $status, replaced?"
    grep -qx 'seqconv-table: cannot write full: No space left on device' "$tmp/c.err" ||
        fail "a full device node: $(cat "$tmp/c.err")"
    only "$tmp/c" null full

    # Set-id bits and a group of another than the owner's: kept, by a new
    # file renamed over the old one (whole or not at all).
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    chown 0:65534 "$tmp/c/t.tab"
    chmod 6750 "$tmp/c/t.tab"
    inode=$(stat -c %i "$tmp/c/t.tab")
    make_table "$tmp/c" -o t.tab
    same "a file with set-id bits" "$tmp/expected" "$tmp/c/t.tab"
    [ "$(owner_of "$tmp/c/t.tab"):$(mode_of "$tmp/c/t.tab")" = 0:65534:6750 ] ||
        fail "a file with set-id bits and another group: now $(owner_of "$tmp/c/t.tab") mode $(mode_of "$tmp/c/t.tab")"
    [ "$(stat -c %i "$tmp/c/t.tab")" != "$inode" ] || fail "a file with set-id bits was written in place, not replaced"
    only "$tmp/c" t.tab

    # An append-only folder (chattr +a), where nothing can be renamed or
    # removed: the file is written in place and a new one made under its
    # own name, as '>' does, and no temporary file is left behind.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    inode=$(stat -c %i "$tmp/c/t.tab")
    if chattr +a "$tmp/c" 2>/dev/null; then
        make_table "$tmp/c" -o t.tab
        [ "$status" -eq 0 ] || fail "a file in an append-only folder: status $status, $(cat "$tmp/c.err")"
        same "a file in an append-only folder" "$tmp/expected" "$tmp/c/t.tab"
        [ "$(stat -c %i "$tmp/c/t.tab")" = "$inode" ] || fail "a file in an append-only folder was not written in place"
        make_table "$tmp/c" -o new.tab
        [ "$status" -eq 0 ] || fail "a new file in an append-only folder: status $status, $(cat "$tmp/c.err")"
        same "a new file in an append-only folder" "$tmp/expected" "$tmp/c/new.tab"
        only "$tmp/c" new.tab t.tab
        chattr -a "$tmp/c"
    else
        echo "no append-only folders on $tmp: that check is skipped"
    fi

    # A file mounted over another (a bind mount, in a mount namespace of
    # the test's own): no rename can replace it, so it is written in
    # place, as '>' writes it; the file under the mount is untouched.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    cp "$tmp/old" "$tmp/c/source.tab"
    if unshare -m true 2>/dev/null; then
        out=$(unshare -m sh -c 'mount --bind "$1/source.tab" "$1/t.tab" || exit 3
            cd "$1" && "$2" CP437 CP850 -o t.tab && cmp -s "$3" t.tab && echo written' sh "$tmp/c" "$maker" \
            "$tmp/expected" 2>&1)
        [ "$out" = written ] || fail "a bind-mounted file: $out"
        same "a bind-mounted file, written through the mount" "$tmp/expected" "$tmp/c/source.tab"
        same "the file under a bind mount" "$tmp/old" "$tmp/c/t.tab"
        only "$tmp/c" source.tab t.tab
    else
        echo "no mount namespace of our own: the check of a bind-mounted file is skipped"
    fi

    # Root may keep another user's file that user's.
    new_case
    cp "$tmp/old" "$tmp/c/t.tab"
    chmod 600 "$tmp/c/t.tab"
    chown 65534:65534 "$tmp/c/t.tab"
    make_table "$tmp/c" -o t.tab
    same "root over another user's file" "$tmp/expected" "$tmp/c/t.tab"
    [ "$(owner_of "$tmp/c/t.tab"):$(mode_of "$tmp/c/t.tab")" = 65534:65534:600 ] ||
        fail "root over another user's file: now $(owner_of "$tmp/c/t.tab") mode $(mode_of "$tmp/c/t.tab")"
    only "$tmp/c" t.tab

    # An ordinary user, in a folder of that user's: root's file of mode
    # 600 or 644 is refused as '>' refuses it, and kept; root's file of
    # mode 666 is written in place, still root's.
    cp "$maker" "$tmp/seqconv-table"
    as_nobody() {
        setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cd "$1" && "$2" CP437 CP850 -o t.tab' sh \
            "$tmp/c" "$tmp/seqconv-table" 2>"$tmp/c.err"
    }
    for mode in 600 644; do
        new_case
        chown 65534:65534 "$tmp/c"
        cp "$tmp/old" "$tmp/c/t.tab"
        chmod $mode "$tmp/c/t.tab"
        as_nobody && fail "nobody over root's file of mode $mode: status 0"
        grep -qx 'seqconv-table: cannot write t.tab: Permission denied' "$tmp/c.err" ||
            fail "nobody over root's file of mode $mode: $(cat "$tmp/c.err")"
        [ "$(owner_of "$tmp/c/t.tab"):$(mode_of "$tmp/c/t.tab")" = 0:0:$mode ] ||
            fail "nobody over root's file of mode $mode: now $(owner_of "$tmp/c/t.tab") mode $(mode_of "$tmp/c/t.tab")"
        same "nobody over root's file of mode $mode" "$tmp/old" "$tmp/c/t.tab"
        only "$tmp/c" t.tab
    done
    new_case
    chown 65534:65534 "$tmp/c"
    cp "$tmp/old" "$tmp/c/t.tab"
    chmod 666 "$tmp/c/t.tab"
    inode=$(stat -c %i "$tmp/c/t.tab")
    as_nobody || fail "nobody over root's file of mode 666: $(cat "$tmp/c.err")"
    [ "$(owner_of "$tmp/c/t.tab"):$(mode_of "$tmp/c/t.tab"):$(stat -c %i "$tmp/c/t.tab")" = "0:0:666:$inode" ] ||
        fail "nobody over root's file of mode 666: now $(owner_of "$tmp/c/t.tab") mode $(mode_of "$tmp/c/t.tab")"
    same "nobody over root's file of mode 666, in place" "$tmp/expected" "$tmp/c/t.tab"
    only "$tmp/c" t.tab

    # Everything above, as an ordinary user, with a copy of the maker that
    # the user can reach wherever the build folder is.
    cp "$0" "$tmp/output.sh"
    cp "$maker" "$tmp/seqconv-table"
    setpriv --reuid=65534 --regid=65534 --clear-groups sh "$tmp/output.sh" "$tmp/seqconv-table" \
        >"$tmp/nobody.log" 2>&1 || fail "as user nobody: $(cat "$tmp/nobody.log")"
else
    echo "not root: the device-node and other-owner checks are skipped"
fi

[ "$failed" -eq 0 ] && echo "seqconv-table -o: every kind of path as a shell's > would have it"
exit $failed
