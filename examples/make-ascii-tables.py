#!/usr/bin/env python3
"""Writes the tables that spell text in plain ASCII:

  utf8-to-ascii.tab   the characters of UTF-8 text that readers meet most,
                      spelled in ASCII: Latin-1 and Latin Extended-A
                      letters and signs, punctuation, currency, arrows,
                      fractions, common symbols and ligatures
  utf8-to-ascii-latin.tab     the Latin letters beyond those in use:
                      Vietnamese, Romanian, Pinyin, the Croatian digraphs,
                      African, Azerbaijani and Sami letters, Welsh, Gaelic
                      and the dotted letters of transliteration, without
                      their marks; and the modifier apostrophes
  utf8-to-ascii-cyrillic.tab  the letters of Russian, Ukrainian,
                      Belarusian, Bulgarian, Serbian and Macedonian, as
                      names are spelled on road signs, without marks
  utf8-to-ascii-greek.tab     Greek letters, with and without tonos and
                      dialytika, as modern Greek is spelled on passports
  utf8-to-ascii-boxes.tab     box drawing, blocks and shading, and the
                      shapes, bullets and dingbats of screens and lists
  cp437-to-ascii.tab  the accented letters of code page 437 spelled in
                      ASCII, everything else left as it is

The utf8-to-ascii tables chain: no two hold the same character, so each
converts only what the others leave, in any order after the first.

A table word cannot hold white space, so the no-break space and the other
Unicode spaces cannot be spelled as a space; they pass unchanged.
Each table is one pair per line, replacement first, sorted by pattern, and
ends without a line break (a final line break would load an empty record).
Writes into the folder given as the argument, or into tables/ here.
"""
import os
import sys
import unicodedata

import table_file

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables")
if len(sys.argv) > 1:
    HERE = sys.argv[1]


def write_table(name, pairs):
    table_file.write_table(HERE, name, pairs)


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
    return pairs_of(spelled)


def pairs_of(spelled):
    return [(ascii.encode(), ch.encode("utf-8")) for ch, ascii in spelled.items()]


def chars(first, last):
    return [chr(code) for code in range(first, last + 1)]


# Latin letters beyond Latin-1 and Extended-A, in the order they are taken.
LATIN_MARKED = (
    chars(0x1EA0, 0x1EF9) + list("ƠơƯư")  # Vietnamese
    + list("ȘșȚț")  # Romanian, with the comma below
    + chars(0x01CD, 0x01DC)  # Pinyin's third tone, and ü with its tones
    + list("ǦǧǨǩǪǫǬǭǰǴǵǸǹǺǻȦȧȨȩȮȯȰȱȲȳȞȟ")  # Sami, Livonian, and others
    + list("ẀẁẂẃẄẅ")  # Welsh
    + list("ḂḃḊḋḞḟṀṁṖṗṠṡṪṫ")  # Irish and Scottish Gaelic in the old letters
    + list("ḌḍḤḥḶḷḸḹṂṃṄṅṆṇṚṛṜṝṢṣṬṭẒẓḪḫẔẕṮṯḎḏḺḻṈṉṞṟẎẏ")  # transliteration of Sanskrit, Arabic, Hebrew
)
LATIN_OTHERS = {
    # Croatian digraph letters
    "Ǆ": "DZ", "ǅ": "Dz", "ǆ": "dz", "Ǉ": "LJ", "ǈ": "Lj", "ǉ": "lj", "Ǌ": "NJ", "ǋ": "Nj", "ǌ": "nj",
    "Ǳ": "DZ", "ǲ": "Dz", "ǳ": "dz",
    # letters of their own: African languages, Azerbaijani, Sami, Old English
    "ƒ": "f", "Ƒ": "F", "Ə": "E", "ə": "e", "Ɛ": "E", "ɛ": "e", "Ɔ": "O", "ɔ": "o", "Ɓ": "B", "ɓ": "b",
    "Ɗ": "D", "ɗ": "d", "Ƙ": "K", "ƙ": "k", "Ƴ": "Y", "ƴ": "y", "Ʒ": "Z", "ʒ": "z", "Ǯ": "Z",
    "ǯ": "z", "Ǥ": "G", "ǥ": "g", "Ǣ": "AE", "ǣ": "ae", "Ǽ": "AE", "ǽ": "ae", "Ǿ": "O", "ǿ": "o",
    "Ƶ": "Z", "ƶ": "z", "Ɨ": "I", "ɨ": "i", "Ʉ": "U", "ʉ": "u", "ƀ": "b", "Ƀ": "B", "ȷ": "j", "ẞ": "SS",
    # the apostrophes of Ukrainian, Hawaiian and Uzbek; the accents of CP1252
    "ʼ": "'", "ʻ": "'", "ˆ": "^", "˜": "~",
}


def utf8_to_ascii_latin():
    spelled = dict(LATIN_OTHERS)
    for ch in LATIN_MARKED:
        letter = ascii_letter(ch)
        assert letter and ch not in spelled, ch
        spelled[ch] = letter
    return pairs_of(spelled)


# One romanisation for six languages, as names are spelled on road signs
# and in the press, without marks: Russian first; the letters the others
# add as those languages spell them in Latin letters (Serbian Ћ Ђ Џ as
# Serbian writes ć đ dž without their marks).
CYRILLIC = {
    "А": "A", "Б": "B", "В": "V", "Г": "G", "Д": "D", "Е": "E", "Ё": "Yo", "Ж": "Zh", "З": "Z",
    "И": "I", "Й": "Y", "К": "K", "Л": "L", "М": "M", "Н": "N", "О": "O", "П": "P", "Р": "R",
    "С": "S", "Т": "T", "У": "U", "Ф": "F", "Х": "Kh", "Ц": "Ts", "Ч": "Ch", "Ш": "Sh",
    "Щ": "Shch", "Ъ": '"', "Ы": "Y", "Ь": "'", "Э": "E", "Ю": "Yu", "Я": "Ya",
    # Ukrainian and Belarusian
    "Є": "Ye", "І": "I", "Ї": "Yi", "Ґ": "G", "Ў": "U",
    # Serbian and Macedonian
    "Ђ": "Dj", "Ј": "J", "Љ": "Lj", "Њ": "Nj", "Ћ": "C", "Џ": "Dz", "Ѓ": "Gj", "Ѕ": "Dz", "Ќ": "Kj",
    # Bulgarian and Macedonian with the grave accent
    "Ѐ": "E", "Ѝ": "I",
}


def utf8_to_ascii_cyrillic():
    spelled = {}
    for capital, ascii in CYRILLIC.items():
        spelled[capital] = ascii
        spelled[capital.lower()] = ascii.lower()
    return pairs_of(spelled)


# Modern Greek as Greek passports spell it (ELOT 743), letter by letter.
GREEK = {
    "Α": "A", "Β": "V", "Γ": "G", "Δ": "D", "Ε": "E", "Ζ": "Z", "Η": "I", "Θ": "Th", "Ι": "I",
    "Κ": "K", "Λ": "L", "Μ": "M", "Ν": "N", "Ξ": "X", "Ο": "O", "Π": "P", "Ρ": "R", "Σ": "S",
    "Τ": "T", "Υ": "Y", "Φ": "F", "Χ": "Ch", "Ψ": "Ps", "Ω": "O",
}


def utf8_to_ascii_greek():
    spelled = {}
    for capital, ascii in GREEK.items():
        spelled[capital] = ascii
        spelled[capital.lower()] = ascii.lower()
    spelled["ς"] = "s"
    # With tonos and dialytika: the letter beneath.
    for ch in chars(0x0386, 0x03CE):
        if ch not in spelled and unicodedata.category(ch).startswith("L"):
            base = unicodedata.normalize("NFD", ch)[0]
            if base in spelled:
                spelled[ch] = spelled[base]
    # Symbol forms of letters, and Greek punctuation.
    spelled.update({"ϐ": "v", "ϑ": "th", "ϕ": "f", "ϖ": "p", "ϰ": "k", "ϱ": "r", "ϲ": "s", "Ϲ": "S",
                    "\u0387": ";", "\u037e": "?"})  # the ano teleia is a semicolon, the ; a question mark
    return pairs_of(spelled)


def box_drawing(ch):
    """A line as -, =, | (or /, \\, X); where lines meet or turn, +."""
    name = unicodedata.name(ch).replace("BOX DRAWINGS ", "")
    if "DIAGONAL" in name:
        return {"\u2571": "/", "\u2572": "\\", "\u2573": "X"}[ch]
    ways = set()
    for word in name.split():
        ways |= {"LEFT": {"L"}, "RIGHT": {"R"}, "UP": {"U"}, "DOWN": {"D"},
                 "HORIZONTAL": {"L", "R"}, "VERTICAL": {"U", "D"}}.get(word, set())
    if ways <= {"L", "R"}:
        return "=" if "DOUBLE" in name and "DASH" not in name else "-"
    if ways <= {"U", "D"}:
        return "|"
    return "+"


BOXES = {
    # shapes and bullets
    "■": "#", "□": "#", "▪": "#", "▫": "#", "▬": "#", "▮": "#",
    "▲": "^", "△": "^", "▴": "^", "▵": "^", "▶": ">", "▷": ">", "►": ">", "▸": ">", "▹": ">",
    "▼": "v", "▽": "v", "▾": "v", "▿": "v", "◀": "<", "◁": "<", "◄": "<", "◂": "<", "◃": "<",
    "○": "o", "◦": "o", "◯": "O", "●": "*", "◆": "*", "◇": "*", "◊": "*", "◘": "*", "◙": "o",
    "‣": ">", "⁃": "-", "∙": ".",
    # dingbats of lists and screens
    "✓": "+", "✔": "+", "✗": "x", "✘": "x", "☐": "[_]", "☑": "[x]", "☒": "[x]",
    "★": "*", "☆": "*", "✱": "*", "✶": "*", "❖": "*",
    "➔": "->", "➜": "->", "➤": ">", "➢": ">", "❯": ">", "❮": "<",
    "☺": ":)", "☻": ":)", "☹": ":(", "♥": "<3", "❤": "<3",
    "♪": "#", "♫": "#", "☼": "*", "↕": "|", "↨": "|", "∟": "L", "‼": "!!", "⌂": "^",
    # the signs of CP437's mathematics
    "≡": "=", "√": "sqrt", "∞": "oo", "ⁿ": "^n",
}


def utf8_to_ascii_boxes():
    spelled = {ch: box_drawing(ch) for ch in chars(0x2500, 0x257F)}
    spelled.update({ch: "#" for ch in chars(0x2580, 0x259F)})  # blocks and shading
    for ch, ascii in BOXES.items():
        assert ch not in spelled, ch
        spelled[ch] = ascii
    return pairs_of(spelled)


def cp437_to_ascii():
    pairs = []
    for byte in range(0x80, 0x100):
        letter = ascii_letter(bytes([byte]).decode("cp437"))
        if letter:
            pairs.append((letter.encode(), bytes([byte])))
    return pairs


def main():
    os.makedirs(HERE, exist_ok=True)
    chain = {
        "utf8-to-ascii.tab": utf8_to_ascii(),
        "utf8-to-ascii-latin.tab": utf8_to_ascii_latin(),
        "utf8-to-ascii-cyrillic.tab": utf8_to_ascii_cyrillic(),
        "utf8-to-ascii-greek.tab": utf8_to_ascii_greek(),
        "utf8-to-ascii-boxes.tab": utf8_to_ascii_boxes(),
    }
    chained = [pattern for pairs in chain.values() for _, pattern in pairs]
    assert len(chained) == len(set(chained)), "a character in two tables of the chain"
    for name, pairs in chain.items():
        write_table(name, pairs)
    write_table("cp437-to-ascii.tab", cp437_to_ascii())


if __name__ == "__main__":
    main()
