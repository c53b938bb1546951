#!/bin/sh
# The lines of docs/many-files.md for many hosts, run as written on test hosts of our
# own: N network namespaces on a bridge of their own, each with its own
# sshd (its own host key, root's login by a key made here only, and its
# own home folder by a bind mount, so that a transfer really copies), the
# build installed into a prefix every host sees. About 200 CP437 files
# with odd names go through seqconv and txtclean (unset and cp437); every
# output must equal a local run's, every host must have run jobs and been
# sent files, nothing may be left on a host. Then the faults: an input
# that cannot be read, the table missing on one host, a host's sshd
# stopped mid-run, a host down from the start, a host cut off the network
# mid-run, the folder the results come back to full; each must end in a
# non-zero status or in jobs done again elsewhere, never in a lost file,
# and never wait for a host to come back.
# Everything made here (namespaces, bridge, sshd processes, files) is
# removed on exit, failure or signal. Ends with "N passed, M failed".
# Skipped, with a line saying why, where the machine cannot make the
# hosts (not root, no network namespaces, no sshd, rsync or parallel).
# usage: many_hosts.sh BUILD_DIR SOURCE_DIR [HOSTS]   (HOSTS: default 3)
set -u
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) n=${3:-3}

skip() {
    echo "many_hosts: skipped: $*"
    exit 0
}
[ "$(id -u)" -eq 0 ] || skip "not root: test hosts need network namespaces"
for tool in ip unshare capsh setsid /usr/sbin/sshd ssh ssh-keygen rsync parallel; do
    command -v "$tool" >/dev/null ||
        skip "$tool is missing (tests/run-all.sh installs iproute2, libcap2-bin, openssh-server, rsync, parallel)"
done

tag=mh$$
tmp=$(mktemp -d "${TMPDIR:-/tmp}/many-hosts.XXXXXX") || { echo "FAILED: mktemp could not make a folder"; exit 1; }
net=10.$((200 + $$ % 50)).$(($$ / 50 % 250)).
pids=
sessions=
# The processes of a session made here (by setsid), from /proc: parallel
# puts its jobs in process groups of their own, but none leaves its session.
in_session() {  # session id: the ids of its processes
    wanted=$1
    for stat in /proc/[0-9]*/stat; do
        line=$(cat "$stat" 2>/dev/null) || continue
        # pid (name) state ppid group session ...: the fields after the name's )
        # shellcheck disable=SC2086  # the fields, a word each
        set -- ${line##*) }
        [ "${4:-}" = "$wanted" ] && echo "${line%% *}"
    done
}
cleanup() {
    trap - EXIT INT TERM HUP
    # The runs (parallel, its ssh and rsync), each in a session of its
    # own; the sshd listeners by their ids and their namespaces'.
    for session in $sessions; do
        # shellcheck disable=SC2046  # the ids, a word each
        kill -TERM $(in_session "$session") 2>/dev/null
    done
    for session in $sessions; do wait "$session" 2>/dev/null; done
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    for pid in $pids; do wait "$pid" 2>/dev/null; done
    i=1
    while [ "$i" -le "$n" ]; do
        for pid in $(ip netns pids "$tag-$i" 2>/dev/null); do kill "$pid" 2>/dev/null; done
        ip netns del "$tag-$i" 2>/dev/null
        ip link del "${tag}a$i" 2>/dev/null
        i=$((i + 1))
    done
    ip link del "${tag}br" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

ip netns add "$tag-probe" 2>/dev/null || skip "this machine makes no network namespaces"
ip netns del "$tag-probe"
ip link add "${tag}br" type bridge 2>/dev/null || skip "this machine makes no bridges"
ip addr add "${net}1/24" dev "${tag}br"
ip link set "${tag}br" up

elapsed() {  # seconds since the time given (date +%s.%N)
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
}
passed=0 failed=0
pass() {
    passed=$((passed + 1))
    echo "ok: $*"
}
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*"
}

# --- The hosts ---------------------------------------------------------------

ssh-keygen -q -t ed25519 -N '' -f "$tmp/key"
: >"$tmp/known_hosts"
{
    echo "Host *"
    echo "  User root"
    echo "  IdentityFile $tmp/key"
    echo "  IdentitiesOnly yes"
    echo "  UserKnownHostsFile $tmp/known_hosts"
    echo "  StrictHostKeyChecking yes"
    echo "  BatchMode yes"
    echo "  ConnectTimeout 5"
} >"$tmp/ssh_config"
hosts=
start_sshd() {  # host number [a folder to hide from that host, under an empty one]
    h=$tmp/host$1
    mkdir -p "$h/empty"
    # (sshd's empty folder, /run/sshd, on a /run of the host's own: the
    # machine's /run stays as it is)
    ip netns exec "$tag-$1" unshare -m --propagation private \
        sh -c 'mount --bind "$1" /root && { [ -z "$4" ] || mount --bind "$5" "$4"; } &&
               mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd &&
               exec /usr/sbin/sshd -D -e -f "$2" 2>>"$3"' sh \
        "$h/home" "$h/sshd_config" "$h/sshd.log" "${2:-}" "$h/empty" &
    eval "sshd_$1=\$!"
    pids="$pids $!"
}
logins() {  # host number: the logins its sshd has taken
    grep -c 'Accepted publickey' "$tmp/host$1/sshd.log"
}
stop_sshd() {  # host number
    eval "kill \$sshd_$1; wait \$sshd_$1" 2>/dev/null
}
login() {  # host number: wait for its sshd
    tries=0
    until $PARALLEL_SSH "host$1" true 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 50 ] || { fail "host$1: no ssh login"; exit 1; }
        sleep 0.1
    done
}
i=1
while [ "$i" -le "$n" ]; do
    h=$tmp/host$i
    mkdir -p "$h/home/.ssh"
    cp "$tmp/key.pub" "$h/home/.ssh/authorized_keys"
    ssh-keygen -q -t ed25519 -N '' -f "$h/host_key"
    ip netns add "$tag-$i"
    ip link add "${tag}a$i" type veth peer name "${tag}b$i"
    ip link set "${tag}a$i" master "${tag}br" up
    ip link set "${tag}b$i" netns "$tag-$i"
    ip -n "$tag-$i" link set lo up
    ip -n "$tag-$i" link set "${tag}b$i" name eth0
    ip -n "$tag-$i" addr add "${net}$((10 + i))/24" dev eth0
    ip -n "$tag-$i" link set eth0 up
    cat >"$h/sshd_config" <<EOF
ListenAddress ${net}$((10 + i))
HostKey $h/host_key
PidFile none
AuthorizedKeysFile .ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
LogLevel VERBOSE
EOF
    # (The last host keeps sshd's default login limits, as a host nobody
    # tuned: the jobs its sshd turns away are done again elsewhere.)
    [ "$i" -eq "$n" ] || printf 'MaxStartups 200\nMaxSessions 200\n' >>"$h/sshd_config"
    echo "${net}$((10 + i)) $(cut -d' ' -f1,2 "$h/host_key.pub")" >>"$tmp/known_hosts"
    {
        echo "Host host$i"
        echo "  HostName ${net}$((10 + i))"
    } >>"$tmp/ssh_config"
    start_sshd "$i"
    hosts=${hosts:+$hosts,}host$i
    i=$((i + 1))
done
# The test hosts' keys and names: for the document's lines, which name
# their own ssh command, an ssh first on their PATH that reads them.
PARALLEL_SSH="ssh -F $tmp/ssh_config"
export PARALLEL_SSH
mkdir "$tmp/bin"
printf '#!/bin/sh\nexec /usr/bin/ssh -F "%s" "$@"\n' "$tmp/ssh_config" >"$tmp/bin/ssh"
chmod 755 "$tmp/bin/ssh"
i=1
while [ "$i" -le "$n" ]; do
    login "$i"
    i=$((i + 1))
done
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null

# --- The document's lines ------------------------------------------------------

# The lines of the document's block for many hosts, with its variables.
sed -n '/^<!-- many-hosts -->$/,/^<!-- \/many-hosts -->$/p' "$src/docs/many-files.md" | sed '1,2d;$d' | sed '$d' >"$tmp/lines"
grep -q 'parallel -S' "$tmp/lines" || { fail "docs/many-files.md has no block for many hosts"; exit 1; }
line() {  # the document's line that holds the text given
    grep -F -- "$1" "$tmp/lines" | head -1
}
in_session_of_its_own() {  # command...: in the background, in a session of its own (its id in $!)
    setsid "$@" &
    sessions="$sessions $!"
}
once_host1_worked() {  # command...: run, in a session of its own, once host1 has done a job of the run
    in_session_of_its_own sh -c '
        log=$1
        shift
        k=0
        until [ "$k" -ge 600 ] || awk -F"\t" "\$2 == \"host1\" { found = 1 } END { exit !found }" "$log" 2>/dev/null; do
            sleep 0.05
            k=$((k + 1))
        done
        exec "$@"' sh "$tmp/files/jobs.log" "$@"
}
run_line() {  # text of the line, hosts [a command to run it under [what to do first]]; in files/
    # (the line, after the block's ssh command and its check of what was made)
    text="$(line "ssh='")
$(line "made() {")
$(line "$1")"
    # (in the background: a signal is taken while the shell waits)
    in_session_of_its_own sh -c 'cd "$1" && PATH=$6:$PATH prefix=$2 hosts=$3 exec $4 -c "set -e; $7
$5"' sh \
        "$tmp/files" "$tmp/prefix" "$2" "${3:-sh}" "$text" "$tmp/bin" "${4:-}" >"$tmp/run.out" 2>"$tmp/run.err"
    wait $!
    status=$?
    [ -z "${MANY_HOSTS_KEEP:-}" ] || cp "$tmp/files/jobs.log" "$MANY_HOSTS_KEEP.$(date +%s%N)" 2>/dev/null
    return "$status"
}
make_files() {  # count
    rm -rf "$tmp/files"
    mkdir "$tmp/files"
    k=0
    while [ "$k" -lt "$1" ]; do
        case $((k % 8)) in
        0) name="plain $k" ;;
        1) name="it's $k" ;;
        2) name="say \"hi\" $k" ;;
        3) name="-lead $k" ;;
        4) name="a;b \$HOME $k" ;;
        5) name="back\\slash $k" ;;
        6) name="star*? $k" ;;
        7) name="tab	amp& $k" ;;
        esac
        { cat "$src/examples/screen-cp437.txt"; printf 'file %s \202\r\n' "$k"; } >"$tmp/files/$name.txt"
        k=$((k + 1))
    done
}
outputs_right() {  # suffix, what each output must be made by (a command reading standard input) [an input left out]
    wrong=0 right=0
    for f in "$tmp"/files/*.txt; do
        [ "$f" = "$tmp/files/${3:-}" ] && continue
        sh -c "$2" <"$f" >"$tmp/single" 2>/dev/null
        if cmp -s "$tmp/single" "$f$1"; then right=$((right + 1)); else wrong=$((wrong + 1)); fi
    done
    echo "$right of $((right + wrong))"
    [ "$wrong" -eq 0 ]
}
hosts_worked() {  # every host ran jobs and was sent files, by the job log
    i=1 ok=0
    while [ "$i" -le "$n" ]; do
        awk -F'\t' -v h="host$i" '$2 == h && $5 > 0 && $7 == 0 { found = 1 } END { exit !found }' \
            "$tmp/files/jobs.log" && ok=$((ok + 1))
        i=$((i + 1))
    done
    [ "$ok" -eq "$n" ]
}
nothing_left() {  # on the hosts: their homes hold their keys, and empty folders at most
    # (but the last: where its sshd turned a job's login away after the
    # job's file was sent, parallel leaves that copy there, as the
    # document says)
    left=$(find "$tmp"/host*/home -type f ! -path '*/.ssh/*' ! -path "$tmp/host$n/*" | head -3)
    [ -z "$left" ] || echo "left: $left"
    [ -z "$left" ]
}
table=$tmp/prefix/share/seqconv/cp437-to-utf8.tab
seqconv_local="SEQCONVTAB=$table $tmp/prefix/bin/seqconv"
txtclean_local="$tmp/prefix/bin/txtclean"

files=${MANY_HOSTS_FILES:-200}
for what in "cp437-to-utf8.tab|.out|$seqconv_local" "txtclean <{}\"|.clean|$txtclean_local" \
    "TXTCLEANCHARSET=cp437|.cp437|TXTCLEANCHARSET=cp437 $txtclean_local"; do
    key=${what%%|*} rest=${what#*|}
    suffix=${rest%%|*} local=${rest#*|}
    make_files "$files"
    started=$(date +%s.%N)
    if run_line "$key" "$hosts"; then
        took=$(elapsed "$started")
        [ "$key" != cp437-to-utf8.tab ] || seqconv_took=$took
        got=$(outputs_right "$suffix" "$local") && hosts_worked && nothing_left &&
            pass "$key: $got outputs as a local run's, on $n hosts, nothing left ($took s)" ||
            fail "$key: $got outputs right; every host ran jobs and was sent files: $(hosts_worked && echo yes || echo no)"
    else
        fail "$key: status $?: $(head -c 300 "$tmp/run.err")"
    fi
done

# What ssh costs: the same files on the local host alone (the plain
# form), on one test host, and on all.
make_files "$files"
started=$(date +%s.%N)
in_session_of_its_own sh -c 'cd "$1" && exec parallel "$2" ::: *.txt' sh "$tmp/files" "$seqconv_local <{} >{}.out"
wait $!
local_time=$(elapsed "$started")
make_files "$files"
started=$(date +%s.%N)
run_line cp437-to-utf8.tab host1 && one_time=$(elapsed "$started") ||
    fail "seqconv on host1 alone: $(head -c 300 "$tmp/run.err")"
echo "  timing: $files files of $(wc -c <"$tmp/files/plain 0.txt") bytes: ${local_time} s here alone," \
    "${one_time:-?} s on 1 test host, ${seqconv_took:-?} s on $n"

# One's own table, sent with each file.
make_files 40
cp "$table" "$tmp/files/my.tab"
if run_line "my.tab" "$hosts"; then
    got=$(outputs_right .out "$seqconv_local") && nothing_left &&
        pass "own table: $got outputs right, nothing left" || fail "own table: $got outputs right"
else
    fail "own table: status $?: $(head -c 300 "$tmp/run.err")"
fi

# --- Faults ---------------------------------------------------------------------

# An input no one may read: without the capabilities that let root read
# anything, its transfer fails, and so does the run.
make_files 20
chmod 000 "$tmp/files/plain 0.txt"
if run_line cp437-to-utf8.tab "$hosts" "capsh --drop=cap_dac_override,cap_dac_read_search -- "; then
    fail "an unreadable input: status 0"
else
    status=$?
    got=$(outputs_right .out "$seqconv_local" "plain 0.txt") &&
        pass "an unreadable input: status $status (said), the other $got outputs right" ||
        fail "an unreadable input: status $status, but of the others $got outputs right"
fi
chmod 644 "$tmp/files/plain 0.txt"

# The tables missing on host1: its jobs fail there (seqconv's start-up
# message, status 255) and are done again on the others.
stop_sshd 1
start_sshd 1 "$tmp/prefix/share/seqconv"
login 1
make_files 60
before=$(logins 1)
if run_line cp437-to-utf8.tab "$hosts"; then
    tried=$(($(logins 1) - before))
    got=$(outputs_right .out "$seqconv_local") && [ "$tried" -gt 0 ] &&
        pass "the table missing on host1: status 0, $got outputs right (host1 tried $tried times, its jobs done again elsewhere)" ||
        fail "the table missing on host1: status 0, $got outputs right, host1 tried $tried times"
else
    status=$?
    fail "the table missing on host1: status $status, $(outputs_right .out "$seqconv_local") outputs right: $(head -c 300 "$tmp/run.err")"
fi
stop_sshd 1
start_sshd 1
login 1

# One host's sshd stopped while the run goes on: its jobs are done again
# elsewhere, and every output is there and right.
make_files "$files"
once_host1_worked sh -c 'kill "$1"; awk -F"\t" "NR > 1 { n++ } END { print n + 0 }" "$2/files/jobs.log" >"$2/done_at_kill"' \
    sh "$sshd_1" "$tmp"
killer=$!
if run_line cp437-to-utf8.tab "$hosts"; then
    got=$(outputs_right .out "$seqconv_local") &&
        pass "sshd of host1 stopped mid-run: status 0, $got outputs right (jobs done again elsewhere)" ||
        fail "sshd of host1 stopped mid-run: status 0 but $got outputs right"
else
    status=$?
    fail "sshd of host1 stopped mid-run: status $status, $(outputs_right .out "$seqconv_local") outputs right: $(head -c 300 "$tmp/run.err")"
fi
wait "$killer"
echo "  (host1's sshd stopped after $(cat "$tmp/done_at_kill") of $files jobs)"

# A host down from the start (host1's sshd is still stopped).
make_files 60
if run_line cp437-to-utf8.tab "$hosts"; then
    got=$(outputs_right .out "$seqconv_local") && pass "host1 down from the start: status 0, $got outputs right" ||
        fail "host1 down from the start: status 0 but $got outputs right"
else
    status=$?
    fail "host1 down from the start: status $status, $(outputs_right .out "$seqconv_local") outputs right: $(head -c 300 "$tmp/run.err")"
fi

stop_sshd 1
start_sshd 1
login 1

# The folder the results come back to fills up (a small file system of
# its own, in a mount namespace of the run's own): parallel itself ends
# with status 0, so the line's check of what it made must fail it.
make_files 20
mkdir "$tmp/full-in"
mv "$tmp"/files/* "$tmp/full-in/"
if run_line cp437-to-utf8.tab "$hosts" "unshare -m --propagation private sh" \
    "mount -t tmpfs -o size=$((20 * 4 + 8))k tmpfs \"\$PWD\" && cd \"\$PWD\" && cp \"$tmp\"/full-in/* . &&"; then
    fail "the results' folder full: status 0: $(head -c 300 "$tmp/run.err")"
else
    status=$?
    grep -q 'missing or empty' "$tmp/run.err" &&
        pass "the results' folder full: status $status, and the missing outputs named" ||
        fail "the results' folder full: status $status, no output named missing: $(head -c 300 "$tmp/run.err")"
fi
rm -rf "$tmp/full-in"

# host1 cut off the network once it has done a job, and not back before
# the run ends: ssh's keep-alive ends its jobs, which are done again
# elsewhere; the run ends (it is stopped after 3 minutes, and fails)
# with every output right.
make_files 60
once_host1_worked ip link set "${tag}a1" down
cutter=$!
started=$(date +%s.%N)
if run_line cp437-to-utf8.tab "$hosts" "timeout 180 sh"; then
    took=$(elapsed "$started")
    got=$(outputs_right .out "$seqconv_local") &&
        pass "host1 cut off mid-run: status 0 in $took s, $got outputs right (its jobs done again elsewhere)" ||
        fail "host1 cut off mid-run: status 0 but $got outputs right"
else
    status=$?
    got=$(outputs_right .out "$seqconv_local")
    [ "$status" -eq 124 ] && fail "host1 cut off mid-run: the run stalled (stopped after 3 minutes), $got outputs right" ||
        fail "host1 cut off mid-run: status $status, $got outputs right: $(head -c 300 "$tmp/run.err")"
fi
wait "$cutter"
ip link set "${tag}a1" up

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
