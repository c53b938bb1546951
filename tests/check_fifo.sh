#!/bin/sh
# seqconv-check reads a FIFO as cat reads it: it waits for the writer and
# checks what the writer sends, however late that comes.
# usage: check_fifo.sh SEQCONV_CHECK TABLES_DIR
set -u
check=$1 tables=$2
tmp=$(mktemp -d) || { echo "FAILED: mktemp could not make a folder"; exit 1; }
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
mkfifo "$tmp/fifo"
# The writer opens the FIFO a second late and writes twice; the reader
# gives up after 20 seconds, so that a failing check cannot leave the test
# waiting.
{ sleep 1; { printf 'ok \303('; sleep 1; printf ' \303\n'; } >"$tmp/fifo"; } &
writer=$!
report=$(timeout 20 "$check" -t "$tables/utf8-to-cp850.tab" "$tmp/fifo")
status=$?
want="$tmp/fifo:1:4: warning: byte 0xC3, not UTF-8, is left unconverted (2 times, first here)
$tmp/fifo: 2 sequences left unconverted (1 distinct)"
if [ "$status" -eq 1 ] && [ "$report" = "$want" ]; then
    echo "seqconv-check: a FIFO is read when its writer comes, to its end"
    exit 0
fi
echo "FAILED: a FIFO: status $status: $report"
exit 1
