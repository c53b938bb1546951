#!/usr/bin/env python3
"""Writes the example conversion tables from Python's own codecs.

Each table is one pair per line, replacement first, then pattern:
  cp437-to-utf8.tab   the 128 high bytes of code page 437 as UTF-8
  utf8-to-cp437.tab   the reverse, for every character code page 437 has
  utf8-to-ascii.tab   accented Latin letters, typographic quotes, dashes
                      and the ellipsis spelled in plain ASCII
  cp437-to-ascii.tab  the accented letters of code page 437 spelled in
                      ASCII, everything else left as it is

Run it from anywhere; it writes next to itself in tables/, or into the
folder given as its argument.
"""
import os
import sys
import unicodedata

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables")
if len(sys.argv) > 1:
    HERE = sys.argv[1]
WHITE = b"\t\n\v\f\r "
WORD_MAX = 7
TABLE_MAX = 255


def write_table(name, pairs):
    assert 0 < len(pairs) <= TABLE_MAX, (name, len(pairs))
    lines = []
    for replacement, pattern in pairs:
        for word in (replacement, pattern):
            assert 0 < len(word) <= WORD_MAX, (name, word)
            assert not any(b in WHITE or b in (0x00, 0x1A) for b in word), (name, word)
        lines.append(replacement + b" " + pattern + b"\n")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"".join(lines))


def cp437_high():
    for byte in range(0x80, 0x100):
        yield bytes([byte]), bytes([byte]).decode("cp437").encode("utf-8")


# Letters that do not decompose into a base letter and marks.
SPECIAL = {
    "ß": "ss", "Æ": "AE", "æ": "ae", "Œ": "OE", "œ": "oe", "Ø": "O", "ø": "o",
    "Ð": "D", "ð": "d", "Þ": "Th", "þ": "th", "Đ": "D", "đ": "d", "Ł": "L",
    "ł": "l", "ı": "i", "Ħ": "H", "ħ": "h",
}
PUNCTUATION = {
    "\u2018": "'", "\u2019": "'", "\u201a": ",", "\u201b": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": ",,", "\u2039": "<", "\u203a": ">",
    "«": "<<", "»": ">>", "\u2010": "-", "\u2011": "-", "\u2012": "-",
    "\u2013": "-", "\u2014": "--", "\u2015": "--", "\u2026": "...",
    "\u2032": "'", "\u2033": '"', "\u2022": "*",
}


def ascii_spelling(ch):
    if ch in SPECIAL:
        return SPECIAL[ch]
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
    if len(base) == 1 and base.isascii() and base.isalpha():
        return base
    return None


def translit():
    pairs = []
    # Latin-1 Supplement and Latin Extended-A: the letters of the
    # European languages written in Latin script.
    for code in range(0xC0, 0x180):
        ch = chr(code)
        if not unicodedata.category(ch).startswith("L"):
            continue
        spelled = ascii_spelling(ch)
        if spelled:
            pairs.append((spelled.encode(), ch.encode("utf-8")))
    pairs += [(v.encode(), k.encode("utf-8")) for k, v in PUNCTUATION.items()]
    return pairs


def main():
    os.makedirs(HERE, exist_ok=True)
    high = list(cp437_high())
    write_table("cp437-to-utf8.tab", [(utf8, byte) for byte, utf8 in high])
    write_table("utf8-to-cp437.tab", high)
    write_table("utf8-to-ascii.tab", translit())
    write_table("cp437-to-ascii.tab", [
        (spelled.encode(), byte)
        for byte, utf8 in high
        if (spelled := ascii_spelling(utf8.decode("utf-8")))
    ])


if __name__ == "__main__":
    main()
