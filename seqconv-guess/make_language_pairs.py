#!/usr/bin/env python3
"""Writes seqconv-guess/language_pairs.h: for each language the shipped
code pages serve, how often each pair of neighbouring characters holding a
letter other than ASCII occurs in its prose (a letter and the letter after
it, or a letter at the start or end of a word), as log2 weights; and,
for every character the code pages hold, whether it is a letter, an
upper-case one, and its lower case.

The prose is the translations Debian ships with GTK+ 2, GLib, gdk-pixbuf,
AT-SPI, shared-mime-info, xdg-user-dirs and iso-codes (PACKAGES:
installed by tests/install-debian.sh when missing), read from their
gettext catalogues. Other catalogues (coreutils, bash, ...) are held apart
for measuring the guesses.

usage: make_language_pairs.py [OUTPUT]   (default: language_pairs.h beside it)
"""
import collections
import math
import os
import re
import struct
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
LOCALE = "/usr/share/locale"
CATALOGUES = ["gtk20.mo", "gtk20-properties.mo", "glib20.mo", "gdk-pixbuf.mo", "at-spi2-core.mo",
              "shared-mime-info.mo", "xdg-user-dirs.mo", "iso_3166-1.mo", "iso_3166-2.mo", "iso_3166-3.mo",
              "iso_639-2.mo", "iso_639-3.mo", "iso_4217.mo", "iso_15924.mo"]
PACKAGES = ["libgtk2.0-common", "libglib2.0-data", "libgdk-pixbuf2.0-common", "at-spi2-common", "shared-mime-info",
            "xdg-user-dirs", "iso-codes"]
# The languages of the shipped code pages' text: the catalogues' folders
# (the first names it), and the name a user reads.
LANGUAGES = [
    ("ca", "Catalan"), ("da", "Danish"), ("de", "German"), ("es", "Spanish"), ("fi", "Finnish"),
    ("fr fr_CA", "French"), ("is", "Icelandic"), ("it", "Italian"), ("nb nn no", "Norwegian"), ("nl", "Dutch"),
    ("pt pt_BR", "Portuguese"), ("sv", "Swedish"), ("cs", "Czech"), ("hr", "Croatian"), ("hu", "Hungarian"),
    ("pl", "Polish"), ("ro", "Romanian"), ("sk", "Slovak"), ("sl", "Slovenian"), ("sq", "Albanian"),
    ("be", "Belarusian"), ("bg", "Bulgarian"), ("mk", "Macedonian"), ("ru", "Russian"), ("sr", "Serbian"),
    ("uk", "Ukrainian"), ("el", "Greek"), ("tr", "Turkish"), ("et", "Estonian"), ("lt", "Lithuanian"),
    ("lv", "Latvian"), ("he", "Hebrew"), ("ar", "Arabic"), ("fa", "Persian"), ("th", "Thai"),
    ("vi", "Vietnamese"), ("eo", "Esperanto"), ("mt", "Maltese"), ("cy", "Welsh"), ("ga", "Irish"),
]
PAIRS_KEPT = 600      # the commonest pairs of each language
BOUNDARY = 0x20       # a pair's other side where the word starts or ends


def catalogue_strings(path, translations):
    """The translations of a gettext catalogue, or its English originals,
    as text."""
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, originals, translated = struct.unpack(order + "4I", data[4:20])
    table = translated if translations else originals
    texts = []
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[table + 8 * i:table + 8 * i + 8])
        raw = data[offset:offset + length]
        if i == 0 and raw.startswith(b"Project-Id") or not raw:
            continue
        try:
            texts.extend(raw.decode("utf-8").split("\0"))
        except UnicodeDecodeError:
            pass
    return texts


def catalogue_texts(path):
    """The translations of a gettext catalogue, as text."""
    return catalogue_strings(path, True)


def catalogue_originals(path):
    """The English originals of a gettext catalogue's messages."""
    return catalogue_strings(path, False)


# How text is written in the pages that lack its letters: Vietnamese with
# its tones as the combining marks CP1258 has, after the letter (as
# Windows writes it); Romanian's comma below as the cedilla of the pages
# before it (CP1250, ISO 8859-2, CP852).
TONES = "\u0300\u0301\u0303\u0309\u0323"
CEDILLAS = str.maketrans("\u0218\u0219\u021a\u021b", "\u015e\u015f\u0162\u0163")


def tones_apart(text):
    """Each letter with its tone as a combining mark after it, the rest of
    the letter composed."""
    out = []
    for c in text:
        parts = unicodedata.normalize("NFD", c)
        tones = "".join(m for m in parts if m in TONES)
        out.append(unicodedata.normalize("NFC", "".join(m for m in parts if m not in TONES)) + tones)
    return "".join(out)


def as_written(code, text):
    """The language's prose as its pages' files hold it, in every form."""
    if code == "vi":
        return tones_apart(text)
    if code == "ro":
        return text + "\n" + text.translate(CEDILLAS)
    return text


def is_letter(c):
    return unicodedata.category(c)[0] in "LM"


def prose(folders):
    texts = []
    for folder in folders.split():
        for name in CATALOGUES:
            path = os.path.join(LOCALE, folder, "LC_MESSAGES", name)
            if os.path.exists(path):
                texts.extend(catalogue_texts(path))
    # Markup and placeholders are no prose.
    text = "\n".join(texts)
    text = re.sub(r"<[^>]*>|%[-+ #0-9.]*[a-zA-Z]|_(?=\w)|&\w+;", " ", text)
    return unicodedata.normalize("NFC", text).lower()


def pair_counts(text):
    counts = collections.Counter()
    previous = " "
    for c in text + " ":
        a = previous if is_letter(previous) else " "
        b = c if is_letter(c) else " "
        if (a != " " or b != " ") and (ord(a) >= 0x80 or ord(b) >= 0x80):
            counts[(ord(a), ord(b))] += 1
        previous = c
    return counts


def ascii_pair_weights(text):
    """log2 shares, in eighths, of the pairs of ASCII letters and word
    edges (27 x 27: a-z, then the edge), over the words of ASCII letters
    only: what tells the languages of Latin script apart where their
    letters other than ASCII are few."""
    counts = [[0] * 27 for _ in range(27)]
    for word in re.findall(r"[a-z]+", text):
        letters = [ord(ch) - 0x61 for ch in word]
        for a, b in zip([26] + letters, letters + [26]):
            counts[a][b] += 1
    total = sum(map(sum, counts)) or 1
    return [[max(-18 * 8, round(8 * math.log2(n / total))) if n else -18 * 8 for n in row] for row in counts]


def box_arms(cp):
    name = unicodedata.name(chr(cp))
    if not name.startswith("BOX DRAWINGS"):
        return 15
    words = name.split()
    arms = 0
    for word, bits in (("LEFT", 1), ("RIGHT", 2), ("UP", 4), ("DOWN", 8), ("HORIZONTAL", 3), ("VERTICAL", 12)):
        if word in words:
            arms |= bits
    return 0 if "DIAGONAL" in words else arms


def lone_letters(text, writable):
    """The letters other than ASCII that are words of their own often
    enough (one in a thousand words or more): French à, Italian è."""
    words = re.findall(r"\w+", text)
    counts = collections.Counter(w for w in words if len(w) == 1 and ord(w) >= 0x80 and ord(w) in writable)
    return sorted(ord(w) for w, n in counts.items() if n * 1000 >= len(words) and is_letter(w))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "language_pairs.h")
    sys.path.insert(0, os.path.join(HERE, "..", "txtclean"))
    header = open(os.path.join(HERE, "..", "txtclean", "charset_classes.h")).read()
    none = int(re.search(r"NO_CHARACTER = 0x([0-9A-F]+);", header).group(1), 16)
    characters = set()
    for _name, body in re.findall(r'\{"([^"]+)", "[^"]*",\s*\{([^}]*)\}\}', header):
        characters.update(int(x, 16) for x in body.split(",") if int(x, 16) != none)

    # Only pairs a code page can write are of use: their letters, lower
    # case, ASCII and the word's edge.
    writable = {ord(chr(cp).lower()) for cp in characters if len(chr(cp).lower()) == 1}
    writable |= {ord(unicodedata.normalize("NFKC", chr(cp)).lower()) for cp in characters
                 if 0xFB50 <= cp <= 0xFEFF and len(unicodedata.normalize("NFKC", chr(cp)).lower()) == 1}
    languages = []
    for folders, name in LANGUAGES:
        code = folders.split()[0]
        text = as_written(code, prose(folders))
        counts = pair_counts(text)
        lone = lone_letters(text, writable)
        ascii_weights = ascii_pair_weights(text)
        total = sum(counts.values())
        counts = collections.Counter({(a, b): n for (a, b), n in counts.items()
                                      if (a < 0x80 or a in writable) and (b < 0x80 or b in writable)})
        if total < 400:
            sys.exit(f"make_language_pairs.py: {total} pairs of {name} ({code}): install {' '.join(PACKAGES)}")
        kept = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:PAIRS_KEPT]
        # Weights in eighths of a bit: log2 of the pair's share.
        pairs = sorted((a, b, max(-127 * 8, round(8 * math.log2(n / total)))) for (a, b), n in kept)
        floor = round(8 * math.log2(0.5 / total))
        languages.append((code, name, floor, pairs, lone, ascii_weights))

    with open(out, "w") as f:
        f.write("// Made by seqconv-guess/make_language_pairs.py from the prose of\n"
                "// Debian's translations (" + ", ".join(PACKAGES) + ").\n"
                "// Do not edit: run it again.\n")
        f.write("#ifndef SEQCONV_GUESS_LANGUAGE_PAIRS_H\n#define SEQCONV_GUESS_LANGUAGE_PAIRS_H\n\n")
        f.write("// A pair of neighbouring characters, lower case, a letter other than\n"
                f"// ASCII among them (0x{BOUNDARY:X} where a word starts or ends), and how\n"
                "// often it occurs: log2 of its share of the language's pairs, in eighths.\n")
        f.write("struct LetterPair {\n    unsigned short first, second;\n    short weight;\n};\n\n")
        f.write(f"constexpr unsigned short WORD_BOUNDARY = 0x{BOUNDARY:X};\n\n")
        for code, _, _, pairs, lone, ascii_weights in languages:
            f.write(f"inline constexpr LetterPair PAIRS_{code.upper()}[] = {{\n")
            for i in range(0, len(pairs), 4):
                f.write("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}, {w}}}," for a, b, w in pairs[i:i + 4]) + "\n")
            f.write("};\n")
            f.write(f"inline constexpr unsigned short LONE_{code.upper()}[] = {{"
                    + ", ".join(f"0x{c:04X}" for c in lone + [0]) + "};\n")
            f.write(f"inline constexpr short ASCII_{code.upper()}[27][27] = {{\n")
            for row in ascii_weights:
                f.write("    {" + ", ".join(str(w) for w in row) + "},\n")
            f.write("};\n\n")
        f.write("// A language: its pairs sorted by (first, second), the weight of a\n"
                "// pair not among them, and its letters other than ASCII that are words of\n"
                "// their own often enough (ended by 0).\n")
        f.write("struct Language {\n    const char *code, *name;\n    const LetterPair *pairs;\n"
                "    int count;\n    short unseen;\n    const unsigned short *lone;\n"
                "    const short (*ascii)[27];  // the pairs of ASCII letters and edges (26): log2 shares\n};\n\n")
        f.write("inline constexpr Language LANGUAGES[] = {\n")
        for code, name, floor, pairs, _, _ in languages:
            f.write(f'    {{"{code}", "{name}", PAIRS_{code.upper()}, {len(pairs)}, {floor}, LONE_{code.upper()}, '
                    f'ASCII_{code.upper()}}},\n')
        f.write("};\n\n")
        f.write("// The code pages' characters other than ASCII that are letters, by\n"
                "// code point: upper case or not, and the lower case.\n")
        f.write("struct PageLetter {\n    unsigned short code_point, lower;\n    bool upper;\n};\n\n")
        f.write("inline constexpr PageLetter PAGE_LETTERS[] = {\n")
        letters = []
        for cp in sorted(characters):
            c = chr(cp)
            if not is_letter(c):
                continue
            # A presentation form (Arabic's, as CP864 has them) reads as
            # the letter it presents.
            base = unicodedata.normalize("NFKC", c) if 0xFB50 <= cp <= 0xFEFF else c
            lower = base.lower() if len(base) == 1 else c
            letters.append((cp, ord(lower) if len(lower) == 1 else cp, c.lower() != c and len(c.lower()) == 1))
        for i in range(0, len(letters), 4):
            f.write("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}, {'true' if u else 'false'}}},"
                                      for a, b, u in letters[i:i + 4]) + "\n")
        f.write("};\n\n")
        f.write("// Box drawing U+2500-U+259F: the sides each piece has a line to (1\n"
                "// left, 2 right, 4 up, 8 down), 15 for the blocks and shades, which\n"
                "// fill an area, 0 for the diagonals.\n")
        f.write("inline constexpr unsigned char BOX_ARMS[0xA0] = {\n")
        arms = [box_arms(cp) for cp in range(0x2500, 0x25A0)]
        for i in range(0, len(arms), 16):
            f.write("    " + ", ".join(str(a) for a in arms[i:i + 16]) + ",\n")
        f.write("};\n\n#endif\n")


if __name__ == "__main__":
    main()
