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
# stopped mid-run, a host down from the start; each must end in a
# non-zero status or in jobs done again elsewhere, never in a lost file.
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
tmp=$(mktemp -d "/tmp/many-hosts.XXXXXX") || exit 1
net=10.$((200 + $$ % 50)).$(($$ / 50 % 250)).
pids=
sessions=
made_run_sshd=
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
    [ -n "$made_run_sshd" ] && rmdir /run/sshd 2>/dev/null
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
[ -d /run/sshd ] || { mkdir -p /run/sshd && made_run_sshd=1; }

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
    ip netns exec "$tag-$1" unshare -m --propagation private \
        sh -c 'mount --bind "$1" /root && { [ -z "$4" ] || mount --bind "$5" "$4"; } &&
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
MaxStartups 200
MaxSessions 200
Subsystem sftp internal-sftp
LogLevel VERBOSE
EOF
    echo "${net}$((10 + i)) $(cut -d' ' -f1,2 "$h/host_key.pub")" >>"$tmp/known_hosts"
    {
        echo "Host host$i"
        echo "  HostName ${net}$((10 + i))"
    } >>"$tmp/ssh_config"
    start_sshd "$i"
    hosts=${hosts:+$hosts,}host$i
    i=$((i + 1))
done
# GNU parallel's own way to its ssh: the test hosts' keys and names.
PARALLEL_SSH="ssh -F $tmp/ssh_config"
export PARALLEL_SSH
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
run_line() {  # text of the line, hosts [a command to run it under]; in files/
    text=$(line "$1")
    # (in the background: a signal is taken while the shell waits)
    in_session_of_its_own sh -c 'cd "$1" && prefix=$2 hosts=$3 exec $4 -c "set -e; $5"' sh \
        "$tmp/files" "$tmp/prefix" "$2" "${3:-sh}" "$text" >"$tmp/run.out" 2>"$tmp/run.err"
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
outputs_right() {  # suffix, what each output must be made by (a command reading standard input)
    wrong=0 right=0
    for f in "$tmp"/files/*.txt; do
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
    left=$(find "$tmp"/host*/home -type f ! -path '*/.ssh/*' | head -3)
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
    pass "an unreadable input: status $? (said, not lost)"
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
    got=$(outputs_right .out "$seqconv_local")
    tried=$(($(logins 1) - before))
    [ "$tried" -gt 0 ] && [ "$(outputs_right .out "$seqconv_local" | cut -d' ' -f1)" -eq 60 ] &&
        pass "the table missing on host1: status 0, $got outputs right (host1 tried $tried times, its jobs done again elsewhere)" ||
        fail "the table missing on host1: status 0, $got outputs right, host1 tried $tried times"
else
    status=$?
    got=$(outputs_right .out "$seqconv_local")
    pass "the table missing on host1: status $status (said), $got outputs right"
fi
stop_sshd 1
start_sshd 1
login 1

# One host's sshd stopped while the run goes on: its jobs are done again
# elsewhere, and every output is there and right.
make_files "$files"
# (once host1 has done a job)
in_session_of_its_own sh -c '
    k=0
    until [ "$k" -ge 600 ] || awk -F"\t" "\$2 == \"host1\" { found = 1 } END { exit !found }" "$1/files/jobs.log" 2>/dev/null; do
        sleep 0.05
        k=$((k + 1))
    done
    kill "$2"
    awk -F"\t" "NR > 1 { n++ } END { print n + 0 }" "$1/files/jobs.log" >"$1/done_at_kill"' sh "$tmp" "$sshd_1"
killer=$!
if run_line cp437-to-utf8.tab "$hosts"; then
    got=$(outputs_right .out "$seqconv_local") &&
        pass "sshd of host1 stopped mid-run: status 0, $got outputs right (jobs done again elsewhere)" ||
        fail "sshd of host1 stopped mid-run: status 0 but $got outputs right"
else
    status=$?
    got=$(outputs_right .out "$seqconv_local")
    pass "sshd of host1 stopped mid-run: status $status (said), $got outputs right"
fi
wait "$killer"
echo "  (host1's sshd stopped after $(cat "$tmp/done_at_kill") of $files jobs)"

# A host down from the start (host1's sshd is still stopped).
make_files 60
if run_line cp437-to-utf8.tab "$hosts"; then
    got=$(outputs_right .out "$seqconv_local") && pass "host1 down from the start: status 0, $got outputs right" ||
        fail "host1 down from the start: status 0 but $got outputs right"
else
    pass "host1 down from the start: status $? (said, not lost)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
