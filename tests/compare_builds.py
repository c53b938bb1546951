#!/usr/bin/env python3
"""Runs two builds of seqconv and txtclean on the same inputs and checks
that they give the same bytes and the same exit status: the shipped tables
on the shipped samples, then random tables and inputs from fixed seeds
(CR, LF, 0x1A, NUL and high bytes among them), some fed through a pipe in
pieces of random sizes.

usage: compare_builds.py SOURCE_DIR SEQCONV_A TXTCLEAN_A SEQCONV_B TXTCLEAN_B
Build B may run under an emulator: COMPARE_EMULATOR holds its command
words, COMPARE_EMULATOR_ENV the entries it needs (both space-separated).
"""
import os
import random
import subprocess
import sys
import tempfile

EMULATOR = os.environ.get("COMPARE_EMULATOR", "").split()
EMULATOR_ENV = dict(e.split("=", 1) for e in os.environ.get("COMPARE_EMULATOR_ENV", "").split())


def run(command, env, data, pieces, emulated):
    if emulated:
        command = EMULATOR + command
        env = dict(env, **EMULATOR_ENV)
    if not pieces:
        r = subprocess.run(command, input=data, env=env, capture_output=True, timeout=60)
        return r.returncode, r.stdout
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    rng = random.Random(len(data))
    with tempfile.TemporaryFile() as out:
        reader = subprocess.Popen(["cat"], stdin=p.stdout, stdout=out)
        p.stdout.close()
        at = 0
        try:
            while at < len(data):
                n = rng.randint(1, 9000)
                p.stdin.write(data[at:at + n])
                p.stdin.flush()
                at += n
            p.stdin.close()
        except BrokenPipeError:  # a start-up failure reads nothing
            pass
        code = p.wait(timeout=60)
        reader.wait(timeout=60)
        out.seek(0)
        return code, out.read()


def random_bytes(rng, size, alphabet):
    return bytes(rng.choice(alphabet) for _ in range(size))


INPUT_BYTES = b"abcAabc\0\xff\x82\xc3\xa9 \n\n\r\r\x1a"
WORD_BYTES = b"abcA\0\xff\x82\xc3\xa9"


def random_table(rng):
    pairs = []
    for _ in range(rng.choice([0, 1, 3, 20, 255])):
        pairs.append(random_bytes(rng, rng.randint(1, 7), WORD_BYTES) + b" " +
                     random_bytes(rng, rng.randint(1, 7), WORD_BYTES))
    return b"\n".join(pairs) + rng.choice([b"", b"\n", b"\r\n", b" x"])


def main():
    src, seqconv_a, txtclean_a, seqconv_b, txtclean_b = sys.argv[1:6]
    failures = compared = 0
    tmp = tempfile.mkdtemp()

    def compare(what, program_a, program_b, env, data, pieces=False):
        nonlocal failures, compared
        a = run([program_a], env, data, pieces, False)
        b = run([program_b], env, data, pieces, True)
        compared += 1
        if a != b:
            failures += 1
            print("FAILED: %s: status %d and %d, %d and %d bytes" % (what, a[0], b[0], len(a[1]), len(b[1])))

    tables = os.path.join(src, "examples", "tables")
    samples = [os.path.join(src, "examples", f) for f in ("screen-cp437.txt", "sample-utf8.txt")]
    for name in sorted(os.listdir(tables)):
        if name.endswith(".tab"):
            for sample in samples:
                compare("%s on %s" % (name, os.path.basename(sample)), seqconv_a, seqconv_b,
                        {"SEQCONVTAB": os.path.join(tables, name)}, open(sample, "rb").read())
    for sample in samples:
        compare("txtclean on " + os.path.basename(sample), txtclean_a, txtclean_b, {}, open(sample, "rb").read())

    table = os.path.join(tmp, "t.tab")
    for seed in range(150):
        rng = random.Random(seed)
        with open(table, "wb") as f:
            f.write(random_table(rng))
        size = rng.choice([0, 1, 10, 300, 5000, 70000])
        data = random_bytes(rng, size, INPUT_BYTES)
        pieces = seed % 5 == 0
        compare("seqconv, seed %d" % seed, seqconv_a, seqconv_b, {"SEQCONVTAB": table}, data, pieces)
        compare("txtclean, seed %d" % seed, txtclean_a, txtclean_b, {}, data, pieces)
    rng = random.Random(1 << 20)
    big = random_bytes(rng, 3 << 20, INPUT_BYTES)
    compare("seqconv, 3 MiB", seqconv_a, seqconv_b, {"SEQCONVTAB": table}, big, True)
    compare("txtclean, 3 MiB", txtclean_a, txtclean_b, {}, big, True)

    print("%d runs compared, %d differ" % (compared, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
