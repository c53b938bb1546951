#!/usr/bin/env python3
"""How often seqconv-check's wrong-page warning is right, on the held-out
files of guess_accuracy.py (1 KiB and 10 KiB): checked with their own
page's table it should say nothing ("false warnings"); checked with the
table of a look-alike page (one that serves the same language, or one of
the pairs users mix up most) that reads the file otherwise, it should warn
("flagged").

usage: check_accuracy.py SEQCONV_CHECK [--samples N] [--failures]
                         [--most-false PERCENT] [--least-flagged PERCENT]
  --most-false PERCENT     exit 1 if the right table draws a warning for
                           more than PERCENT of the files of a size
  --least-flagged PERCENT  exit 1 if a look-alike table is flagged for
                           less than PERCENT of the files of a size
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import guess_accuracy as measured  # noqa: E402  the held-out files

# The page a file is in, and the table it is most often checked with by
# mistake.
MIXED_UP = [("mac-roman", "cp1252"), ("cp852", "cp1250"), ("cp775", "cp1257"), ("iso-8859-13", "cp1257"),
            ("koi8-u", "koi8-r"), ("cp1250", "iso-8859-2"), ("iso-8859-2", "cp1250"), ("cp1252", "mac-roman"),
            ("cp850", "cp437"), ("cp437", "cp850"), ("cp866", "cp1251"), ("cp1251", "koi8-r"),
            ("iso-8859-1", "cp437"), ("cp1253", "iso-8859-7")]
SIZES = (1024, 10240)
# Lines of seqconv-check that say the text is in another page.
READING = ("better through", "the output holds", "already: converted again")


def look_alikes(page, language):
    """Other pages that write the language, and the page's mixed-up table."""
    pages = set()
    for groups in measured.FAMILIES.values():
        for languages, group in groups:
            if language in languages.split():
                pages.update(group.split())
    pages.update(table for source, table in MIXED_UP if source == page)
    pages.discard(page)
    return sorted(pages)


def warnings(binary, tables, table, paths):
    """The files among paths that seqconv-check warns about when checked
    with the page's table."""
    run = subprocess.run([binary, "-t", os.path.join(tables, f"{table}-to-utf8.tab")] + paths,
                         capture_output=True, text=True, errors="replace")
    warned = set()
    for line in run.stdout.splitlines():
        if any(r in line for r in READING):
            warned.add(line.split(": warning:")[0])
    return warned


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--samples", type=int, default=6)
    parser.add_argument("--failures", action="store_true", help="list the wrong answers")
    parser.add_argument("--most-false", type=float)
    parser.add_argument("--least-flagged", type=float)
    args = parser.parse_args()
    src = os.path.join(HERE, "..")
    tables = os.path.join(src, "examples", "tables")
    codec = measured.codecs_of(src)
    cells = [c for c in measured.samples(src, args.samples) if c[3] in SIZES]
    by_table = collections.defaultdict(list)  # table: [(path, cell, right)]
    tally = collections.defaultdict(lambda: [0, 0])
    missed, false = collections.Counter(), collections.Counter()
    with tempfile.TemporaryDirectory() as tmp:
        for i, cell in enumerate(cells):
            _family, language, page, _size, _framed, data = cell
            path = os.path.join(tmp, f"{i}.txt")
            open(path, "wb").write(data)
            by_table[page].append((path, cell, True))
            for other in look_alikes(page, language):
                if not measured.same_text(codec, other, page, data):
                    by_table[other].append((path, cell, False))
        for table, checks in sorted(by_table.items()):
            warned = warnings(args.binary, tables, table, [p for p, _c, _r in checks])
            for path, cell, right in checks:
                family, _language, page, size, _framed, _data = cell
                said = path in warned
                keys = [("right table", f"{size} B"), ("right table", family)] if right else \
                    [("look-alike table", f"{size} B"), ("look-alike table", family)]
                if not right and (page, table) in MIXED_UP:
                    keys.append(("mixed-up pair", f"{page} as {table}"))
                for key in keys:
                    tally[key][0] += 1
                    tally[key][1] += said
                if right and said:
                    false[(page, cell[1])] += 1
                if not right and not said:
                    missed[(page, table)] += 1
    print("%-17s %-24s %7s %8s" % ("checked with", "files", "count", "warned"))
    for (kind, key), (n, said) in sorted(tally.items()):
        print("%-17s %-24s %7d %7.1f%%" % (kind, key, n, 100 * said / n))
    if args.failures:
        for (page, language), n in false.most_common():
            print(f"false warning: {page} {language}: {n}")
        for (page, table), n in missed.most_common():
            print(f"missed: {page} as {table}: {n}")
    status = 0
    for size in SIZES:
        n, said = tally[("right table", f"{size} B")]
        if args.most_false is not None and n and 100 * said / n > args.most_false:
            print(f"FAILED: {size} B: the right table draws a warning for {100 * said / n:.1f}% of the files, "
                  f"over {args.most_false}%")
            status = 1
        n, said = tally[("look-alike table", f"{size} B")]
        if args.least_flagged is not None and n and 100 * said / n < args.least_flagged:
            print(f"FAILED: {size} B: a look-alike table is flagged for {100 * said / n:.1f}% of the files, "
                  f"under {args.least_flagged}%")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
