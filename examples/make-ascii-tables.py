#!/usr/bin/env python3
"""Writes the two tables that spell text in plain ASCII:

  utf8-to-ascii.tab   the characters of UTF-8 text that readers meet most,
                      spelled in ASCII: Latin-1 and Latin Extended-A
                      letters and signs, punctuation, currency, arrows,
                      fractions, common symbols and ligatures
  cp437-to-ascii.tab  the accented letters of code page 437 spelled in
                      ASCII, everything else left as it is

A table word cannot hold white space, so the no-break space and the other
Unicode spaces cannot be spelled as a space; they pass unchanged.
Each table is one pair per line, replacement first, sorted by pattern, and
ends without a line break (a final line break would load an empty record).
Writes into the folder given as the argument, or into tables/ here.
"""
import os
import sys
import unicodedata

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables")
if len(sys.argv) > 1:
    HERE = sys.argv[1]
UNSTORABLE = b"\0\t\n\v\f\r\x1a "
WORD_MAX = 7
TABLE_MAX = 255


def write_table(name, pairs):
    pairs = sorted(pairs, key=lambda pair: pair[1])
    assert 0 < len(pairs) <= TABLE_MAX, (name, len(pairs))
    assert len({pattern for _, pattern in pairs}) == len(pairs), name
    for pair in pairs:
        for word in pair:
            assert 0 < len(word) <= WORD_MAX, (name, word)
            assert not any(b in UNSTORABLE for b in word), (name, word)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\n".join(replacement + b" " + pattern for replacement, pattern in pairs))


# Letters that do not decompose into a base letter and marks.
LETTERS = {
    "Æ": "AE", "æ": "ae", "Ð": "D", "ð": "d", "Ø": "O", "ø": "o", "Þ": "Th",
    "þ": "th", "ß": "ss", "Đ": "D", "đ": "d", "Ħ": "H", "ħ": "h", "ı": "i",
    "Ĳ": "IJ", "ĳ": "ij", "Ł": "L", "ł": "l", "Ŋ": "NG", "ŋ": "ng", "Œ": "OE", "œ": "oe",
    "Ŧ": "T", "ŧ": "t",
}
# Latin Extended-A letters left out to make room: rare in text.
RARE = set("ĔĕĬĭĸĿŀŉŎŏſ")
SIGNS = {
    "¡": "!", "¢": "c", "£": "GBP", "¥": "JPY", "¦": "|", "§": "S", "¨": '"',
    "©": "(C)", "ª": "a", "«": "<<", "¬": "~", "\u00ad": "-", "®": "(R)",
    "¯": "-", "°": "deg", "±": "+/-", "²": "^2", "³": "^3", "´": "'", "µ": "u",
    "¶": "P", "·": ".", "¸": ",", "¹": "^1", "º": "o", "»": ">>", "¼": "1/4",
    "½": "1/2", "¾": "3/4", "¿": "?", "×": "x", "÷": "/",
    # punctuation
    "\u2010": "-", "\u2011": "-", "\u2013": "-", "\u2014": "--",
    "\u2018": "'", "\u2019": "'", "\u201a": ",", "\u201c": '"', "\u201d": '"',
    "\u201e": ",,", "\u2020": "+", "\u2021": "++", "\u2022": "*",
    "\u2026": "...", "\u2030": "0/00", "\u2032": "'", "\u2033": '"',
    "\u2039": "<", "\u203a": ">", "\u2044": "/",
    # currency, symbols, fractions, arrows, mathematics, ligatures
    "€": "EUR", "№": "No.", "™": "(TM)", "⅓": "1/3", "⅔": "2/3", "⅛": "1/8",
    "←": "<-", "↑": "^", "→": "->", "↓": "v", "↔": "<->", "⇐": "<=", "⇒": "=>",
    "⇔": "<=>", "−": "-", "≈": "~", "≠": "!=", "≤": "<=", "≥": ">=",
    "ﬀ": "ff", "ﬁ": "fi", "ﬂ": "fl", "ﬃ": "ffi", "ﬄ": "ffl",
}


def ascii_letter(ch):
    if ch in LETTERS:
        return LETTERS[ch]
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
    if len(base) == 1 and base.isascii() and base.isalpha():
        return base
    return None


def utf8_to_ascii():
    spelled = dict(SIGNS)
    for code in range(0xC0, 0x180):
        ch = chr(code)
        if ch not in RARE and unicodedata.category(ch).startswith("L"):
            letter = ascii_letter(ch)
            assert letter, ch
            spelled[ch] = letter
    return [(ascii.encode(), ch.encode("utf-8")) for ch, ascii in spelled.items()]


def cp437_to_ascii():
    pairs = []
    for byte in range(0x80, 0x100):
        letter = ascii_letter(bytes([byte]).decode("cp437"))
        if letter:
            pairs.append((letter.encode(), bytes([byte])))
    return pairs


def main():
    os.makedirs(HERE, exist_ok=True)
    write_table("utf8-to-ascii.tab", utf8_to_ascii())
    write_table("cp437-to-ascii.tab", cp437_to_ascii())


if __name__ == "__main__":
    main()
