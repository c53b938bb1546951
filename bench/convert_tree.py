#!/usr/bin/env python3
"""Times seqconv-convert on the jobs it is for, beside what a user does today.

    bench/convert_tree.py [--build DIR] [--runs N] [--files N] [--big-mib N]

- A tree of small files (--files, 1-10 KiB each, prose in five code pages,
  40 folders): seqconv-convert --out-dir with -j 1 and with one worker a
  processor, against the loop a user writes today (seqconv-guess --table,
  then seqconv, per file, in sh), iconv per file (told each file's page: it
  cannot guess), and cp -r of the tree plus seqconv-guess over all of it
  in one process (the floor: copying and guessing); and on its Russian
  files, enconv per file (told the language; it guesses the page), where
  Debian's enca can be had.
- 60 files of 10 MiB: -j 1 against one worker a processor.
- One file of --big-mib MiB of CP437: seqconv-convert against seqconv-guess
  followed by seqconv, and iconv told the page.
- Peak resident memory of seqconv-convert on a 1 GiB file, and on 1 GiB of
  standard input (spooled to a temporary file to be read twice).

Each figure is the median wall time of --runs runs. Outputs are checked
equal to Python's codecs' reading where they are compared. Nothing is
asserted beyond that: these are figures to read.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROSE = [
    ("cp437", "Grüße aus München, Ärger über Öl und Süßes; die Straße ist naß."),
    ("koi8-r", "Привет, как дела? Всё хорошо, спасибо, мы дома и пьём чай."),
    ("cp1252", "L’été à Paris, déjà “très” chaud… ça va, à bientôt."),
    ("cp1250", "Zażółć gęślą jaźń, łódź płynie po wodzie, żółw śpi."),
    ("cp866", "Съешь же ещё этих мягких французских булок, да выпей чаю."),
]


def prose(rng, page_text, size):
    words = page_text.split()
    out, n = [], 0
    while n < size:
        w = rng.choice(words)
        out.append(w)
        n += len(w) + 1
        if rng.random() < 0.08:
            out.append("\r\n")
    return " ".join(out) + "\r\n"


def make_tree(root, files, rng):
    pages = {}
    for i in range(files):
        page, text = PROSE[i % len(PROSE)]
        folder = os.path.join(root, "%02d" % (i % 40))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "f%05d.txt" % i)
        with open(path, "wb") as f:
            f.write(prose(rng, text, rng.randint(1024, 10240)).encode(page))
        pages[path] = page
    return pages


def timed(argv, runs, before=None, **kw):
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(argv, check=True, **kw)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_kib(argv, stdin=None):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True, text=True)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--big-mib", type=int, default=100)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    convert = os.path.join(build, "seqconv-convert", "seqconv-convert")
    guess = os.path.join(build, "seqconv-guess", "seqconv-guess")
    seqconv = os.path.join(build, "seqconv", "seqconv")
    tables = os.path.join(build, "share", "seqconv")
    cpus = len(os.sched_getaffinity(0))
    rng = random.Random(1)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        pages = make_tree(tree, args.files, rng)
        out = os.path.join(work, "out")

        def clean():
            shutil.rmtree(out, ignore_errors=True)

        j1 = timed([convert, "-q", "-j", "1", "--out-dir", out, tree], args.runs, clean)
        jn = timed([convert, "-q", "--out-dir", out, tree], args.runs, clean)
        for path, page in list(pages.items())[:200]:
            want = open(path, "rb").read().decode(page).encode()
            got = open(os.path.join(out, os.path.relpath(path, "/")), "rb").read()
            if got != want:
                sys.exit("convert_tree.py: %s is not as Python reads it" % path)
        loop = ('for f in $(find "$1" -type f); do o="$2/${f#$1/}"; mkdir -p "${o%/*}"; '
                't=$("$3" --table "$f") && SEQCONVTAB=$t "$4" <"$f" >"$o"; done')
        shell = timed(["sh", "-c", loop, "sh", tree, out, guess, seqconv], args.runs, clean)
        names = {"cp437": "CP437", "koi8-r": "KOI8-R", "cp1252": "CP1252", "cp1250": "CP1250", "cp866": "CP866"}
        listing = os.path.join(work, "pages")
        with open(listing, "w") as f:
            for path, page in pages.items():
                f.write("%s %s\n" % (names[page], path))
        iconv_loop = ('while read -r p f; do o="$2/${f#$1/}"; mkdir -p "${o%/*}"; '
                      'iconv -f "$p" -t UTF-8 "$f" >"$o"; done <"$3"')
        iconv = timed(["sh", "-c", iconv_loop, "sh", tree, out, listing], args.runs, clean)
        copy = timed(["cp", "-r", tree, out], args.runs, clean)
        files = sorted(pages)
        guessed = timed([guess] + files, args.runs, stdout=subprocess.DEVNULL)
        # enconv guesses too, for a language it is told: the Russian files.
        russian = [p for p in files if pages[p] in ("koi8-r", "cp866")]
        russian_list = os.path.join(work, "russian")
        with open(russian_list, "w") as f:
            f.write("".join(p + "\n" for p in russian))
        enconv_cells = []
        if not shutil.which("enconv"):
            subprocess.run(["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                               "install-debian.sh"), "enca"], capture_output=True)
        if shutil.which("enconv"):
            enconv_loop = ('while read -r f; do o="$2/${f#$1/}"; mkdir -p "${o%/*}"; '
                           'enconv -L russian -x UTF-8 <"$f" >"$o"; done <"$3"')
            e = timed(["sh", "-c", enconv_loop, "sh", tree, out, russian_list], args.runs, clean)
            r = timed([convert, "-q", "--out-dir", out] + russian, args.runs, clean)
            enconv_cells = [("seqconv-convert --out-dir, -j %d, the %d Russian files" % (cpus, len(russian)), r),
                            ("sh loop: enconv -L russian, the same files", e)]
        rows.append(("%d files of 1-10 KiB" % args.files, [
            ("seqconv-convert --out-dir, -j %d" % cpus, jn),
            ("seqconv-convert --out-dir, -j 1", j1),
            ("sh loop: seqconv-guess --table, seqconv", shell),
            ("sh loop: iconv, told each page", iconv),
            ("cp -r + seqconv-guess over all (floor)", copy + guessed),
        ] + enconv_cells))
        clean()
        shutil.rmtree(tree)

        many = os.path.join(work, "many")
        os.makedirs(many)
        block = prose(rng, PROSE[0][1], 1 << 20).encode("cp437")
        for i in range(60):
            page, text = PROSE[i % len(PROSE)]
            with open(os.path.join(many, "m%02d.txt" % i), "wb") as f:
                chunk = prose(rng, text, 1 << 20).encode(page)
                for _ in range(10):
                    f.write(chunk)
        m1 = timed([convert, "-q", "-j", "1", "--out-dir", out, many], args.runs, clean)
        mn = timed([convert, "-q", "--out-dir", out, many], args.runs, clean)
        rows.append(("60 files of 10 MiB", [
            ("seqconv-convert --out-dir, -j %d" % cpus, mn),
            ("seqconv-convert --out-dir, -j 1", m1),
        ]))
        clean()
        shutil.rmtree(many)

        big = os.path.join(work, "big.txt")
        with open(big, "wb") as f:
            for _ in range(args.big_mib):
                f.write(block[: 1 << 20])
        result = os.path.join(work, "big.out")
        c = timed(["sh", "-c", '"$1" "$2" >"$3"', "sh", convert, big, result], args.runs)
        c_o = timed([convert, "-o", result, big], args.runs)
        pair = 'SEQCONVTAB=$("$1" --table "$3") "$2" <"$3" >"$4"'
        g = timed(["sh", "-c", pair, "sh", guess, seqconv, big, result], args.runs)
        i = timed(["sh", "-c", 'iconv -f CP437 -t UTF-8 "$1" >"$2"', "sh", big, result], args.runs)
        rows.append(("%d MiB of CP437" % args.big_mib, [
            ("seqconv-convert >", c),
            ("seqconv-convert -o (flushed to disk before the rename)", c_o),
            ("seqconv-guess --table, then seqconv", g),
            ("iconv, told the page", i),
        ]))
        os.unlink(result)
        os.unlink(big)

        gib = os.path.join(work, "gib.txt")
        with open(gib, "wb") as f:
            for _ in range(1024):
                f.write(block[: 1 << 20])
        file_kib = peak_kib([convert, "-o", os.path.join(work, "gib.out"), gib])
        os.unlink(os.path.join(work, "gib.out"))
        with open(gib, "rb") as f:
            cat = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
            pipe_kib = peak_kib([convert], stdin=cat.stdout)
            cat.stdout.close()
            cat.wait()
        os.unlink(gib)

    print("| workload | command | seconds | × the first |")
    print("|---|---|---|---|")
    for workload, cells in rows:
        first = cells[0][1]
        for k, (what, seconds) in enumerate(cells):
            print("| %s | %s | %.2f | %.1f |" % (workload if k == 0 else "", what, seconds, seconds / first))
    print()
    print("peak resident memory, 1 GiB of CP437: %.1f MiB from a file, %.1f MiB from a pipe" %
          (file_kib / 1024, pipe_kib / 1024))
    print("(%d processors)" % cpus)


if __name__ == "__main__":
    main()
