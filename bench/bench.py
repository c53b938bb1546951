#!/usr/bin/env python3
"""Times seqconv, seqconv-check, seqconv-guess and txtclean against a copy loop, cat and tr.

    bench/bench.py [--build DIR] [--mib N] [--runs N] [--big-mib N] [--cpu FORM] [--only TEXT]

Makes the inputs and tables with make_corpus (fixed seed), then, after one
warm-up round, runs each workload with output to a file, each time right
after the copy loop (bench/copy_loop.cpp: read 32 KiB, write 128 KiB, the
floor for a filter that sees every byte) on the same input, and takes the
ratio pair by pair: the median of those ratios is the figure, since the
machine's speed drifts between runs. cat and tr a b on the same input
stand beside it, and iconv and ICU's uconv (where installed) on the CP437
document. Then: many files at once (one process per core, as
xargs -P runs them), one process held to one core (taskset -c 0), peak
resident memory for the input and for a larger one streamed through a
pipe, and the time of a run on empty input. seqconv-check runs on the
same files and tables as seqconv, and its time is also given as a ratio
to seqconv's; txtclean with TXTCLEANCHARSET as a ratio to txtclean
without it on the same input. The Russian and Greek prose comes in UTF-8
and in the code pages it is kept in (recoded by Python's codecs). With
--only, the workloads whose names hold TEXT and their peak RSS, nothing
else. Nothing is asserted: these are figures to read.
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Programs whose status 1 means they reported something, not a failure.
REPORTERS = set()
# Every program's environment holds these too (--cpu: TEXTFILTERS_CPU).
COMMON_ENV = {}


def environment(env):
    """The environment a program runs in: env (or this one's) and COMMON_ENV."""
    return {**(os.environ if env is None else env), **COMMON_ENV}


def run(argv, stdin_path, stdout_path, env=None):
    """Runs argv once; returns its wall time in seconds."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        status = subprocess.call(argv, stdin=fin, stdout=fout, env=environment(env))
        elapsed = time.perf_counter() - start
    if status != 0 and not (status == 1 and argv[0] in REPORTERS):
        sys.exit(f"{argv[0]} failed with status {status}")
    return elapsed


def peak_rss(argv, corpus, mib, env, work):
    """Peak RSS in KiB of argv reading about mib MiB through a pipe.

    /usr/bin/time measures the program alone: a child of this script would
    carry the script's own memory into its figure.
    """
    report = os.path.join(work, "rss")
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + argv,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=environment(env))
    sent = 0
    with open(corpus, "rb") as f:
        while sent < mib << 20:
            f.seek(0)
            while block := f.read(1 << 20):
                proc.stdin.write(block)
                sent += len(block)
    proc.stdin.close()
    status = proc.wait()
    if status != 0 and not (status == 1 and argv[0] in REPORTERS):
        sys.exit(f"{argv[0]} failed on streamed input")
    with open(report) as r:
        return int(r.read().split()[-1])


def many_files(argv, env, files, out_dir, jobs):
    """Wall time of one process per file, jobs at a time, as xargs -P runs them."""
    def one(path):
        with open(path, "rb") as fin, open(os.path.join(out_dir, os.path.basename(path)), "wb") as fout:
            return subprocess.call(argv, stdin=fin, stdout=fout, env=environment(env))

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        statuses = list(pool.map(one, files))
    elapsed = time.perf_counter() - start
    if any(statuses):
        sys.exit(f"{argv[0]} failed on one of many files")
    return elapsed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--mib", type=int, default=100)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--big-mib", type=int, default=1024)
    ap.add_argument("--cpu", help="the processor forms the filters may use (TEXTFILTERS_CPU: portable, sse2, ...)")
    ap.add_argument("--only", help="only the workloads whose names hold this text")
    args = ap.parse_args()
    if args.cpu:
        COMMON_ENV["TEXTFILTERS_CPU"] = args.cpu

    seqconv = os.path.join(args.build, "seqconv", "seqconv")
    txtclean = os.path.join(args.build, "txtclean", "txtclean")
    check = os.path.join(args.build, "seqconv-check", "seqconv-check")
    REPORTERS.add(check)
    guess = os.path.join(args.build, "seqconv-guess", "seqconv-guess")
    REPORTERS.add(guess)
    copy = os.path.join(args.build, "bench", "copy_loop")
    make_corpus = os.path.join(args.build, "bench", "make_corpus")
    cp437_table = os.path.join(here, "..", "examples", "tables", "cp437-to-utf8.tab")
    utf8_table = os.path.join(here, "..", "examples", "tables", "utf8-to-cp437.tab")
    work = tempfile.mkdtemp(prefix="filters-bench.")
    try:
        subprocess.run([make_corpus, work, str(args.mib)], check=True)
        w = lambda name: os.path.join(work, name)
        out = w("out")
        table = lambda path: {"SEQCONVTAB": path}
        # The CP437 document and screen in UTF-8, for a table whose patterns
        # are UTF-8 and for txtclean's UTF-8.
        run([seqconv], w("cp437.txt"), w("utf8.txt"), table(cp437_table))
        run([seqconv], w("screen.txt"), w("screen8.txt"), table(cp437_table))
        code_pages = [("cp866", "russian"), ("koi8-r", "russian"), ("cp1251", "russian"),
                      ("cp737", "greek"), ("iso-8859-7", "greek")]
        for page, language in code_pages:
            with open(w(f"{language}.txt"), encoding="utf-8", newline="") as f, \
                    open(w(f"{language}-{page}.txt"), "wb") as g:
                g.write(f.read().encode(page))
        charset = lambda name: {"TXTCLEANCHARSET": name}
        tables = os.path.join(here, "..", "examples", "tables")
        ascii_chain = " | ".join(f"SEQCONVTAB={tables}/utf8-to-ascii{t}.tab {seqconv}"
                                 for t in ("", "-latin", "-cyrillic", "-greek", "-boxes"))
        workloads = [
            ("seqconv cp437-to-utf8, CP437 document", [seqconv], table(cp437_table), "cp437.txt"),
            ("seqconv 255 entries, corpus", [seqconv], table(w("table255")), "corpus.txt"),
            ("seqconv 10 entries, corpus", [seqconv], table(w("table10")), "corpus.txt"),
            ("seqconv 255 entries, no white space", [seqconv], table(w("table255")), "nows.txt"),
            ("seqconv many states, no white space", [seqconv], table(w("many.tab")), "many.txt"),
            ("seqconv utf8-to-cp437, UTF-8 document", [seqconv], table(utf8_table), "utf8.txt"),
        ] + [
            (f"seqconv {page}-to-utf8, {language.capitalize()}", [seqconv],
             table(os.path.join(tables, f"{page}-to-utf8.tab")), f"{language}-{page}.txt")
            for page, language in code_pages
        ] + [
            ("seqconv-check cp437-to-utf8, CP437 doc", [check, "-t", cp437_table], None, "cp437.txt"),
            ("seqconv-check 255 entries, corpus", [check, "-t", w("table255")], None, "corpus.txt"),
            ("seqconv-check 255 entries, no white sp.", [check, "-t", w("table255")], None, "nows.txt"),
            ("seqconv-check many states, no white sp.", [check, "-t", w("many.tab")], None, "many.txt"),
            ("seqconv-check utf8-to-cp437, UTF-8 doc", [check, "-t", utf8_table], None, "utf8.txt"),
            ("seqconv-guess, CP437 document", [guess], None, "cp437.txt"),
            ("seqconv-guess, screen capture", [guess], None, "screen.txt"),
            ("seqconv-guess, UTF-8 document", [guess], None, "utf8.txt"),
            ("txtclean, corpus", [txtclean], None, "corpus.txt"),
            ("txtclean, screen capture", [txtclean], None, "screen.txt"),
            ("txtclean cp437, corpus", [txtclean], charset("cp437"), "corpus.txt"),
            ("txtclean cp437, screen capture", [txtclean], charset("cp437"), "screen.txt"),
            ("txtclean, UTF-8 document", [txtclean], None, "utf8.txt"),
            ("txtclean utf-8, UTF-8 document", [txtclean], charset("utf-8"), "utf8.txt"),
            ("txtclean, UTF-8 screen", [txtclean], None, "screen8.txt"),
            ("txtclean utf-8, UTF-8 screen", [txtclean], charset("utf-8"), "screen8.txt"),
            ("txtclean, Russian UTF-8", [txtclean], None, "russian.txt"),
            ("txtclean utf-8, Russian UTF-8", [txtclean], charset("utf-8"), "russian.txt"),
            ("txtclean, Greek UTF-8", [txtclean], None, "greek.txt"),
            ("txtclean utf-8, Greek UTF-8", [txtclean], charset("utf-8"), "greek.txt"),
            # Pipelines: what a pipe's buffer costs between the programs.
            ("pipe: the five-table ASCII chain, UTF-8", ["sh", "-c", ascii_chain], None, "utf8.txt"),
            ("pipe: seqconv | txtclean, CP437 doc", ["sh", "-c", f"SEQCONVTAB={cp437_table} {seqconv} | {txtclean}"],
             None, "cp437.txt"),
            ("pipe: cat | seqconv | cat, CP437 doc", ["sh", "-c", f"cat | SEQCONVTAB={cp437_table} {seqconv} | cat"],
             None, "cp437.txt"),
        ]
        if args.only:
            workloads = [wl for wl in workloads if args.only in wl[0]]
        inputs = sorted({wl[3] for wl in workloads})
        cat, tr = shutil.which("cat"), shutil.which("tr")
        baselines = [("copy loop", [copy]), ("cat", [cat]), ("tr a b", [tr, "a", "b"])]
        times = {}
        ratios = {name: [] for name, _, _, _ in workloads}
        for round_ in range(args.runs + 1):
            for inp in inputs:
                base = {}
                for name, argv in baselines:
                    base[name] = run(argv, w(inp), out)
                    if round_ > 0:
                        times.setdefault((name, inp), []).append(base[name])
                for name, argv, env, wl_inp in workloads:
                    if wl_inp != inp:
                        continue
                    t = run(argv, w(inp), out, env)
                    floor = run([copy], w(inp), out)  # right after, for the pair
                    if round_ > 0:  # round 0 warms the page cache
                        times.setdefault((name, inp), []).append(t)
                        ratios[name].append(t / floor)

        med = {key: statistics.median(ts) for key, ts in times.items()}
        size = args.mib
        print(f"inputs: {size} MiB each, {args.runs} runs, medians; x copy: median of paired ratios (min-max)")
        print(f"{'workload':<40}{'seconds':>8}{'MiB/s':>7}{'x copy':>8}{'(min-max)':>13}{'x cat':>7}{'x tr':>6}")
        for name, _, _, inp in workloads:
            t, r = med[(name, inp)], ratios[name]
            print(f"{name:<40}{t:8.3f}{size / t:7.0f}{statistics.median(r):8.2f}"
                  f"{f'({min(r):.2f}-{max(r):.2f})':>13}"
                  f"{t / med[('cat', inp)]:7.2f}{t / med[('tr a b', inp)]:6.2f}")
        pairs = [("seqconv-check cp437-to-utf8, CP437 doc", "seqconv cp437-to-utf8, CP437 document"),
                 ("seqconv-check 255 entries, corpus", "seqconv 255 entries, corpus"),
                 ("seqconv-check 255 entries, no white sp.", "seqconv 255 entries, no white space"),
                 ("seqconv-check many states, no white sp.", "seqconv many states, no white space"),
                 ("seqconv-check utf8-to-cp437, UTF-8 doc", "seqconv utf8-to-cp437, UTF-8 document"),
                 ("seqconv-guess, CP437 document", "seqconv cp437-to-utf8, CP437 document"),
                 ("seqconv-guess, UTF-8 document", "seqconv utf8-to-cp437, UTF-8 document")]
        if args.only:
            print(f"peak RSS, input streamed through a pipe: {args.mib} MiB")
            for name, argv, env, inp in workloads:
                print(f"  {name:<40}{peak_rss(argv, w(inp), args.mib, env, work) / 1024:8.2f} MiB")
            return
        for name, of in pairs:
            print(f"{name:<40} {statistics.median(ratios[name]) / statistics.median(ratios[of]):.2f} x seqconv")
        for name, of in [("txtclean cp437, corpus", "txtclean, corpus"),
                         ("txtclean cp437, screen capture", "txtclean, screen capture"),
                         ("txtclean utf-8, UTF-8 document", "txtclean, UTF-8 document"),
                         ("txtclean utf-8, UTF-8 screen", "txtclean, UTF-8 screen"),
                         ("txtclean utf-8, Russian UTF-8", "txtclean, Russian UTF-8"),
                         ("txtclean utf-8, Greek UTF-8", "txtclean, Greek UTF-8")]:
            print(f"{name:<40} {statistics.median(ratios[name]) / statistics.median(ratios[of]):.2f} x without a charset")
        for name, _ in baselines:
            t = med[(name, "corpus.txt")]
            print(f"{name + ', corpus':<40}{t:8.3f}{size / t:7.0f}")

        # What users would pick instead for a code page, on the CP437
        # document, paired with the copy loop as the workloads are.
        peers = [("iconv -f CP437 -t UTF-8", ["iconv", "-f", "CP437", "-t", "UTF-8"]),
                 ("uconv -f cp437 -t utf-8", ["uconv", "-f", "cp437", "-t", "utf-8"])]
        print("peers on the CP437 document (x copy: median of paired ratios)")
        for name, argv in peers:
            if not shutil.which(argv[0]):
                print(f"  {name:<38}not installed: skipped")
                continue
            pair = []
            for round_ in range(args.runs + 1):
                t = run(argv, w("cp437.txt"), out)
                floor = run([copy], w("cp437.txt"), out)
                if round_ > 0:
                    pair.append((t, t / floor))
            t = statistics.median(p[0] for p in pair)
            print(f"  {name:<38}{t:8.3f}{size / t:7.0f}{statistics.median(p[1] for p in pair):8.2f}")

        # Many files at once: the corpus in 4 files per core, one process each.
        jobs = len(os.sched_getaffinity(0))
        parts = os.path.join(work, "parts")
        os.mkdir(parts)
        with open(w("corpus.txt"), "rb") as f:
            data = f.read()
        count = 4 * jobs
        files = []
        for i in range(count):
            path = os.path.join(parts, f"part{i:03}")
            with open(path, "wb") as p:
                p.write(data[i * len(data) // count:(i + 1) * len(data) // count])
            files.append(path)
        del data
        outs = os.path.join(work, "outs")
        os.mkdir(outs)
        print(f"many files: the corpus in {count} files, {jobs} processes at a time")
        for name, argv, env in [("copy loop", [copy], None), ("seqconv 255 entries", [seqconv], table(w("table255"))),
                                ("txtclean", [txtclean], None)]:
            ts = [many_files(argv, env, files, outs, jobs) for _ in range(max(1, args.runs // 2))]
            print(f"  {name:<22}{statistics.median(ts):8.3f} s wall")
        taskset = shutil.which("taskset")
        if taskset:
            ts = [run([taskset, "-c", "0", seqconv], w("corpus.txt"), out, table(w("table255")))
                  for _ in range(max(1, args.runs // 2))]
            print(f"one core (taskset -c 0), seqconv 255 entries, corpus: {statistics.median(ts):.3f} s")

        print(f"peak RSS, input streamed through a pipe: {args.mib} MiB, {args.big_mib} MiB")
        for name, argv, env, inp in workloads:
            small = peak_rss(argv, w(inp), args.mib, env, work)
            big = peak_rss(argv, w(inp), args.big_mib, env, work)
            print(f"  {name:<40}{small / 1024:8.2f} MiB{big / 1024:8.2f} MiB")

        empty = w("empty")
        open(empty, "wb").close()
        for name, argv, env in [("seqconv 255 entries", [seqconv], table(w("table255"))), ("txtclean", [txtclean], None)]:
            ts = [run(argv, empty, out, env) for _ in range(21)]
            print(f"empty input, {name:<22}{statistics.median(ts) * 1000:7.2f} ms")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
