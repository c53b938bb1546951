#!/usr/bin/env python3
"""Times seqconv and txtclean against cat and tr on a generated corpus.

    bench/bench.py [--build DIR] [--mib N] [--runs N] [--big-mib N]

Makes the corpus and the tables with make_corpus (fixed seed), then runs,
alternating and after one warm-up round: cat to a file (the I/O floor),
tr with a one-byte mapping (a standard byte filter), seqconv with the
255- and the 10-record table, and txtclean, each with standard output to a
file. Prints medians and ratios, peak resident memory for the corpus and
for a larger input streamed through a pipe, and the time of a run on empty
input. Nothing is asserted: these are figures to read.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, stdin_path, stdout_path, env=None):
    """Runs argv once; returns its wall time in seconds."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        status = subprocess.call(argv, stdin=fin, stdout=fout, env=env)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return elapsed


def peak_rss(argv, corpus, mib, env, work):
    """Peak RSS in KiB of argv reading about mib MiB through a pipe.

    /usr/bin/time measures the program alone: a child of this script would
    carry the script's own memory into its figure.
    """
    report = os.path.join(work, "rss")
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + argv,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
    sent = 0
    with open(corpus, "rb") as f:
        while sent < mib << 20:
            f.seek(0)
            while block := f.read(1 << 20):
                proc.stdin.write(block)
                sent += len(block)
    proc.stdin.close()
    if proc.wait() != 0:
        sys.exit(f"{argv[0]} failed on streamed input")
    with open(report) as r:
        return int(r.read().split()[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--mib", type=int, default=100)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--big-mib", type=int, default=1024)
    args = ap.parse_args()

    seqconv = os.path.join(args.build, "seqconv", "seqconv")
    txtclean = os.path.join(args.build, "txtclean", "txtclean")
    make_corpus = os.path.join(args.build, "bench", "make_corpus")
    work = tempfile.mkdtemp(prefix="filters-bench.")
    try:
        subprocess.run([make_corpus, work, str(args.mib)], check=True)
        corpus = os.path.join(work, "corpus.txt")
        out = os.path.join(work, "out")
        env255 = {"SEQCONVTAB": os.path.join(work, "table255")}
        env10 = {"SEQCONVTAB": os.path.join(work, "table10")}
        cat, tr = shutil.which("cat"), shutil.which("tr")
        programs = [
            ("cat", [cat], None),
            ("tr a-to-b", [tr, "a", "b"], None),
            ("seqconv 255", [seqconv], env255),
            ("seqconv 10", [seqconv], env10),
            ("txtclean", [txtclean], None),
        ]
        times = {name: [] for name, _, _ in programs}
        for round_ in range(args.runs + 1):
            for name, argv, env in programs:
                t = run(argv, corpus, out, env)
                if round_ > 0:  # round 0 warms the page cache
                    times[name].append(t)

        med = {name: statistics.median(ts) for name, ts in times.items()}
        size = os.path.getsize(corpus) / (1 << 20)
        print(f"input: {size:.0f} MiB, {args.runs} runs each, medians")
        print(f"{'program':<14}{'seconds':>9}{'MiB/s':>9}{'x tr':>7}{'x cat':>7}")
        for name, _, _ in programs:
            print(f"{name:<14}{med[name]:9.3f}{size / med[name]:9.0f}"
                  f"{med[name] / med['tr a-to-b']:7.2f}{med[name] / med['cat']:7.2f}")
        print(f"seqconv 255 / seqconv 10: {med['seqconv 255'] / med['seqconv 10']:.2f}")

        print(f"peak RSS, input streamed through a pipe: {args.mib} MiB, {args.big_mib} MiB")
        for name, argv, env in programs[1:]:
            small = peak_rss(argv, corpus, args.mib, env, work)
            big = peak_rss(argv, corpus, args.big_mib, env, work)
            print(f"  {name:<12}{small / 1024:8.2f} MiB{big / 1024:8.2f} MiB")

        empty = os.path.join(work, "empty")
        open(empty, "wb").close()
        for name, argv, env in programs[1:]:
            ts = [run(argv, empty, out, env) for _ in range(21)]
            print(f"empty input, {name:<12}{statistics.median(ts) * 1000:7.2f} ms")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
