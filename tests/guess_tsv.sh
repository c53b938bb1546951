#!/bin/sh
# seqconv-guess --format tsv on files whose names hold a tab, a newline, a
# CR, a quote, a backslash, a leading dash and a byte that is no UTF-8: one line
# a file after the header, six fields each, and every name read back from
# its quoted field as it is on disk.
# usage: guess_tsv.sh SEQCONV_GUESS
set -u
guess=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
cd "$tmp" || exit 1
printf 'caf\303\251\n' >"$(printf 'tab\there')"
printf 'caf\303\251\n' >"$(printf 'new\nline')"
printf 'plain\n' >'quote"and\back'
printf 'plain\n' >'-dash'
printf 'plain\n' >"$(printf 'carriage\rreturn')"
printf 'na\357ve\n' >"$(printf 'latin\351')"
"$guess" --format tsv -- * >"$tmp/out"
status=$?
[ "$status" -eq 1 ] || { echo "FAILED: status $status, not 1 (one page not told)"; exit 1; }
python3 - "$tmp/out" "$tmp" <<'PY' || exit 1
import os, sys
out, folder = sys.argv[1], sys.argv[2]
lines = open(out, "rb").read().split(b"\n")
assert lines[-1] == b"", "the output ends in a line break"
lines = lines[:-1]
assert lines[0] == b"file\tkind\tpage\ttimes\tsure\treason", lines[0]
names = set()
for line in lines[1:]:
    fields = line.split(b"\t")
    assert len(fields) == 6 and b"\r" not in line, fields
    quoted = fields[0]
    assert quoted[:1] == b'"' and quoted[-1:] == b'"', quoted
    name, i, body = bytearray(), 0, quoted[1:-1]
    while i < len(body):
        if body[i:i + 1] == b"\\":
            c = body[i + 1:i + 2]
            if c == b"x":
                name.append(int(body[i + 2:i + 4], 16)); i += 4
                continue
            name += {b"t": b"\t", b"n": b"\n"}.get(c, c); i += 2
        else:
            name.append(body[i]); i += 1
    names.add(bytes(name))
want = {os.fsencode(n) for n in os.listdir(folder) if n != "out"}
assert names == want, (names, want)
kinds = {l.split(b"\t")[1] for l in lines[1:]}
assert kinds == {b"utf-8", b"ascii", b"code-page"}, kinds
print(f"ok: {len(names)} odd names, each a line of six fields, read back as they are")
PY
