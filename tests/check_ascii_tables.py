#!/usr/bin/env python3
"""Every entry of every ASCII table (examples/tables/*-to-ascii*.tab)
spells its character as Python's unidecode does, wherever
tests/ascii-differences.txt does not say otherwise, with a reason; a
listed difference that no longer occurs, or no longer as listed, fails
too. Every letter a UTF-8 table spells has its other case there too
(where that is one character, and not ASCII), but where CASE_REASONS
says why not. unidecode is Debian's python3-unidecode, which tests/run-all.sh
installs; it is looked for in Debian's folder as well, for a Python of
its own.

usage: check_ascii_tables.py SOURCE_DIR
"""
import ast
import os
import re
import sys
import unicodedata

# Letters whose other case is not in their table, and why.
CASE_REASONS = {
    "\u1e9e": "the capital sharp s; its small letter, ß, is Latin-1's, in utf8-to-ascii.tab",
    "\u00b5": "the micro sign; Unicode's capital of it is the Greek Μ, in utf8-to-ascii-greek.tab",
}

LINE = re.compile(r"U\+([0-9A-F]{4,6}) (\S+) (\S+) ('(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\"): (\S.*)")


def load_unidecode():
    try:
        from unidecode import unidecode
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            from unidecode import unidecode
        except ImportError:
            sys.exit("FAILED: Python's unidecode is missing (Debian python3-unidecode; tests/run-all.sh installs it)")
    return unidecode


def table_entries(path):
    """The (character, replacement) pairs of a table, its patterns read in
    the charset its name begins with."""
    name = os.path.basename(path)
    codec = "utf-8" if name.startswith("utf8-") else name.split("-to-")[0]
    words = open(path, "rb").read().split()
    return [(pattern.decode(codec), replacement.decode("ascii"))
            for replacement, pattern in zip(words[0::2], words[1::2])]


def listed_differences(path, failed):
    listed = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        m = LINE.fullmatch(line)
        if not m or chr(int(m.group(1), 16)) != m.group(2):
            failed.append(f"{os.path.basename(path)}:{number}: not U+XXXX CHAR OURS 'THEIRS': REASON: {line}")
            continue
        listed[m.group(2)] = (m.group(3), ast.literal_eval(m.group(4)), number)
    return listed


def main():
    src = sys.argv[1]
    unidecode = load_unidecode()
    tables = os.path.join(src, "examples", "tables")
    listing = os.path.join(src, "tests", "ascii-differences.txt")
    failed = []
    listed = listed_differences(listing, failed)
    seen = set()
    names = sorted(n for n in os.listdir(tables) if "-to-ascii" in n and n.endswith(".tab"))
    compared = 0
    for name in names:
        for ch, ours in table_entries(os.path.join(tables, name)):
            compared += 1
            theirs = unidecode(ch)
            if ours == theirs:
                continue
            seen.add(ch)
            shown = f"U+{ord(ch):04X} {ch} {ours} {theirs!r}"
            if ch not in listed:
                failed.append(f"{name}: {shown}: not in ascii-differences.txt")
            elif listed[ch][:2] != (ours, theirs):
                failed.append(f"{name}: {shown}: ascii-differences.txt:{listed[ch][2]} says"
                              f" {listed[ch][0]} {listed[ch][1]!r}")
    for name in names:
        if not name.startswith("utf8-"):
            continue
        spelled = {ch for ch, _ in table_entries(os.path.join(tables, name))}
        for ch in sorted(spelled):
            if len(ch) != 1 or not unicodedata.category(ch).startswith("L") or ch in CASE_REASONS:
                continue
            for other in {ch.upper(), ch.lower()} - {ch}:
                if len(other) == 1 and not other.isascii() and other not in spelled:
                    failed.append(f"{name}: U+{ord(ch):04X} {ch} is there, its other case U+{ord(other):04X}"
                                  f" {other} is not")
    for ch, (ours, theirs, number) in listed.items():
        if ch not in seen:
            failed.append(f"ascii-differences.txt:{number}: U+{ord(ch):04X} no longer differs from unidecode")
    for line in failed:
        print("FAILED:", line)
    if failed:
        sys.exit(1)
    print(f"ok: {compared} entries of {len(names)} ASCII tables as unidecode spells them,"
          f" {len(seen)} differences listed with their reasons")


if __name__ == "__main__":
    main()
