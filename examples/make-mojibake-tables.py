#!/usr/bin/env python3
"""Writes the tables that undo mojibake: UTF-8 text that a program read as
a code page and saved again as UTF-8 ("CafÃ©" for "Café"). For each page
of cp1252, iso-8859-1, cp437, cp850, koi8-r and mac-roman:

  mojibake-PAGE-long.tab         run first: the end of a damaged form
                                 too long for a record (8 bytes, as "’"
                                 through cp1252: "â€™") becomes a mark of
                                 the Private Use Area, for the next table
  mojibake-PAGE-latin1.tab       U+0080-U+00FF and the punctuation of prose
                                 (dashes, quotes, the ellipsis, €, ™, ...);
                                 the marks above with what came before them
  mojibake-PAGE-latin-ext-a.tab  U+0100-U+017F
  mojibake-PAGE-cyrillic.tab     U+0400-U+045F, Ґ and ґ
  mojibake-PAGE-greek.tab        the Greek letters and tonos, U+0384-U+03CE
  mojibake-PAGE-page.tab         the page's other characters (box drawing,
                                 signs), so that damage twice over is
                                 undone by running the chain twice
  mojibake-PAGE-unmark.tab       run last: a mark that no table took
                                 becomes what it stood for again, so that
                                 no mark is left in text that was no damage

Each record's pattern is the character's UTF-8 read byte by byte through
the page, as the C library's converter reads it (Python's codecs agree;
a byte the page leaves undefined passes as the C1 control of its number,
as browsers and Windows read it; where the two disagree, as
tests/codec-disagreements.txt lists, the C library's), its replacement
the character. A record whose pattern is ordinary text (it stands twice
or more in the prose of the Debian translations the letter pairs of
seqconv-guess are made from, any language; once is a slip, such as
mojibake in a translation; or it is two characters of box drawing, as
frames have them) is left out, and listed with how often it stands
there.

Each table is one pair per line, sorted by pattern, at most 255 records,
ending without a line break. Writes into the folder given as the
argument, or into tables/ here; prints what it left out and why.
"""
import collections
import os
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "seqconv-guess"))
import make_language_pairs as pairs  # noqa: E402  the catalogues' reader
import table_file  # noqa: E402  (here)

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "tables")
PAGES = ["cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r", "mac-roman"]
WORD_MAX = table_file.WORD_MAX
PUNCTUATION = "\u2010\u2013\u2014\u2018\u2019\u201a\u201c\u201d\u201e\u2020\u2021\u2022\u2026\u2030\u2039\u203a\u20ac\u2122"
GREEK = [c for c in range(0x0384, 0x03CF) if c not in (0x0385, 0x0387, 0x038B, 0x038D, 0x03A2)]
SCRIPTS = [
    ("latin1", [chr(c) for c in range(0x80, 0x100)] + list(PUNCTUATION) + ["\u0300", "\u0301"]),
    ("latin-ext-a", [chr(c) for c in range(0x100, 0x180)]),
    ("cyrillic", [chr(c) for c in range(0x400, 0x460)] + ["\u0490", "\u0491"]),
    ("greek", [chr(c) for c in GREEK]),
]
MARKS = 0xE800  # the first mark of the Private Use Area; each page its own 128
ORDINARY = 2    # times a pattern stands in clean text that make it text
FOLLOWERS = [chr(c) for c in range(ord("a"), ord("z") + 1)]


def page_characters(name):
    """The page's character for each byte 0x80-0xFF, by the C library."""
    library = python = None
    for line in open(os.path.join(HERE, "tables", "charsets")):
        if not line.startswith("#") and line.split() and line.split()[0] == name:
            _, library, python = line.split()
    characters, others = {}, {}
    for b in range(0x80, 0x100):
        got = subprocess.run(["iconv", "-f", library, "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        character = got.stdout.decode("utf-8") if got.returncode == 0 and got.stdout else chr(b)
        try:
            expected = bytes([b]).decode(python)
        except UnicodeDecodeError:
            expected = chr(b)
        if character != expected:
            print(f"{name}: byte 0x{b:02X} read as U+{ord(character):04X} (the C library) and as "
                  f"U+{ord(expected):04X} (Python): the records take both")
            others[b] = expected
        characters[b] = character
    return characters, others


def damaged(text, characters):
    return "".join(characters[b] if b >= 0x80 else chr(b) for b in text.encode("utf-8"))


def other_readings(text, characters, others):
    """The damaged forms by Python's reading where it differs."""
    forms = set()
    for b, other in others.items():
        if b in text.encode("utf-8"):
            forms.add(damaged(text, {**characters, b: other}))
    return sorted(forms - {damaged(text, characters)})


def box_arms(character):
    """A box drawing character's arms, by its name: {direction: 1 for a
    single line, 2 for a double one}; None for the heavy, dashed, round
    and diagonal ones, which no code page of ours has."""
    name = unicodedata.name(character, "")
    if not name.startswith("BOX DRAWINGS ") or any(w in name for w in ("HEAVY", "DASH", "ARC", "DIAGONAL")):
        return None
    arms, weight = {}, None
    for part in name[len("BOX DRAWINGS "):].split(" AND "):
        words = part.split()
        weight = 2 if "DOUBLE" in words else 1 if "LIGHT" in words or "SINGLE" in words else weight
        for word in words:
            for direction in {"HORIZONTAL": ("LEFT", "RIGHT"), "VERTICAL": ("UP", "DOWN")}.get(word, (word,)):
                if direction in ("LEFT", "RIGHT", "UP", "DOWN"):
                    arms[direction] = weight
    return arms


def frame_pairs():
    """The pairs of box drawing that frames and tables put side by side: a
    line (─ or ═) and what its arm meets on that side, two vertical lines
    of nested frames, a block or shade in a run of itself and the shades
    of a gradient (░▒▓█). Junctions side by side (a column of no width)
    are left out: ├┤ is also ô through CP437, ╨┐ п."""
    arms = {c: box_arms(c) for c in map(chr, range(0x2500, 0x2580))}
    arms = {c: a for c, a in arms.items() if a}
    pairs = set()
    for a, arms_a in arms.items():
        for b, arms_b in arms.items():
            lines = {a, b} & {"\u2500", "\u2550"}
            if lines and arms_a.get("RIGHT") and arms_a.get("RIGHT") == arms_b.get("LEFT"):
                pairs.add(a + b)
            if {a, b} <= {"\u2502", "\u2551"}:
                pairs.add(a + b)
    pairs.update(chr(c) * 2 for c in range(0x2580, 0x25A0))
    gradient = "\u2591\u2592\u2593\u2588"
    pairs.update(a + b for a, b in zip(gradient, gradient[1:]))
    pairs.update(b + a for a, b in zip(gradient, gradient[1:]))
    return sorted(pairs)


def clean_text():
    """The prose the statistics are made from, every language, as written;
    and, twice, the pairs of box drawing that frames and tables put side
    by side (such a pattern is a frame's corner or line, never damage to
    put right)."""
    texts = [" ".join(frame_pairs()) * ORDINARY]
    for folders, _ in pairs.LANGUAGES:
        for folder in folders.split():
            for name in pairs.CATALOGUES:
                path = os.path.join(pairs.LOCALE, folder, "LC_MESSAGES", name)
                if os.path.exists(path):
                    texts.extend(pairs.catalogue_texts(path))
    return "\n".join(texts)


def write_table(name, records):
    table_file.write_table(OUT, name, records)


def chain_order(tables):
    """The tables in the order they run: the long forms first; then each
    table before any whose output holds a character its patterns begin
    with (seqconv does not look back: such a character, matched and
    failed, would take with it the first byte of the damaged form after
    it). Where no order is free of that, the table whose output would
    spoil the fewest records goes first."""
    outputs = {t: {c for r, _ in records for c in r.decode()} for t, records in tables.items()}
    rest = [t for t in tables if t != "long"]
    order = ["long"]
    while rest:
        spoils = {t: sum(1 for u in rest if u != t for _, p in tables[u] if p.decode()[0] in outputs[t])
                  for t in rest}
        t = min(rest, key=lambda t: (spoils[t], rest.index(t)))
        order.append(t)
        rest.remove(t)
    return order


def main():
    os.makedirs(OUT, exist_ok=True)
    text = clean_text()
    seen = collections.Counter()

    def ordinary(pattern):
        if pattern not in seen:
            seen[pattern] = text.count(pattern)
        return seen[pattern]

    chains = []
    for index, page in enumerate(PAGES):
        characters, others = page_characters(page)
        claimed = {c for _, members in SCRIPTS for c in members}
        own = sorted({c for c in characters.values() if c not in claimed and ord(c) >= 0x80})
        tables = collections.OrderedDict((script, []) for script in ["long"] + [s for s, _ in SCRIPTS] + ["page"])
        marks = {}
        for script, members in SCRIPTS + [("page", own)]:
            for character in members:
                pattern = damaged(character, characters)
                if len(pattern.encode()) <= WORD_MAX:
                    count = ordinary(pattern)
                    if count < ORDINARY:
                        tables[script].append((character.encode(), pattern.encode()))
                        for other in other_readings(character, characters, others):
                            if len(other.encode()) <= WORD_MAX and ordinary(other) < ORDINARY:
                                tables[script].append((character.encode(), other.encode()))
                        continue
                    # Ordinary text alone; with what may follow it in
                    # damaged text of the script (an ASCII letter, another
                    # damaged letter), mostly not.
                    kept = []
                    for after in FOLLOWERS + sorted({damaged(c, characters)[0] for c in members if c.isalpha()}):
                        longer = pattern + after
                        if len(longer.encode()) <= WORD_MAX and ordinary(longer) < ORDINARY:
                            tables["long"].append(((character + after).encode(), longer.encode()))
                            kept.append(after)
                    print(f"{page} {script}: U+{ord(character):04X} {character} left out: its damaged form "
                          f"{pattern} stands {count} times in clean text; put right before "
                          + (" ".join(kept) if kept else "nothing"))
                    continue
                # Too long for one record: the end first becomes a mark,
                # then the mark with what stood before it the character.
                first, rest = pattern[0], pattern[1:]
                if rest not in marks:
                    count = ordinary(rest)
                    if count >= ORDINARY:
                        print(f"{page} {script}: U+{ord(character):04X} {character} left out: the end of its "
                              f"damaged form, {rest}, stands {count} times in clean text")
                        continue
                    assert len(marks) < 128, page
                    marks[rest] = chr(MARKS + 128 * index + len(marks))
                    tables["long"].append((marks[rest].encode(), rest.encode()))
                tables[script].append((character.encode(), (first + marks[rest]).encode()))
        # A mark the long table made that no record took with what stood
        # before it was no damage: it becomes what it stood for again.
        tables["unmark"] = [(rest.encode(), mark.encode()) for rest, mark in marks.items()]
        chain = [t for t in chain_order({t: r for t, r in tables.items() if t != "unmark"}) if tables[t]]
        chain += ["unmark"] if marks else []
        for script in chain:
            write_table(f"mojibake-{page}-{script}.tab", tables[script])
        print(f"chain {page}: " + " ".join(chain))
        chains.append(" ".join([page] + chain))
    # The order, for seqconv-guess to name and the tests to hold the
    # lines of docs/mojibake.md to: a page a line, then its tables' kinds.
    with open(os.path.join(OUT, "mojibake-chains"), "w", encoding="ascii") as f:
        f.write("# made by make-mojibake-tables.py: PAGE, then its tables in the order they run\n")
        f.write("\n".join(chains) + "\n")


if __name__ == "__main__":
    main()
