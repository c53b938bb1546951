#!/usr/bin/env python3
"""How often seqconv-guess names a page that reads a file as its true page
does ("same text"), and the exact page, on files made from prose that the
letter pairs were not made from: the translations Debian ships with
coreutils, bash, apt, dpkg, Linux-PAM, grep, findutils and diffutils,
cut at about 200 bytes, 1 KiB and 10 KiB and written in every page its
language is written in; for the DOS pages also as screens, the prose in a
frame of box drawing; bilingual files (lines of a page among English
ones); keymaps (a letter a line, with its key and name); UTF-8 with its
last character cut, with one line or a line in five in a page; and
mojibake, once to three times through each of six pages. "Exact" is the
name the stated rule gives pages
that read the file alike. uchardet (Debian's) and jschardet (npm) are asked
the same in the same run, where they can be had (the script installs
them; a note says when one cannot be).

usage: guess_accuracy.py SEQCONV_GUESS [--samples N] [--floor PERCENT]
  --samples N      files per language, page and size (default 6)
  --tuning         the files of the tuning set (other packages' catalogues)
  --floor PERCENT  exit 1 unless seqconv-guess's same-text share is at
                   least PERCENT in every set (keymaps: its answers that
                   are right or unsure; for the tests: a small fixed part)
"""
import argparse
import codecs
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "seqconv-guess"))
import make_language_pairs as pairs  # noqa: E402  the catalogues' reader

# Packages every Debian system has (priority required), so that the files
# are the same wherever the script runs.
HELD_APART = ["coreutils.mo", "bash.mo", "apt.mo", "dpkg.mo", "Linux-PAM.mo", "grep.mo", "findutils.mo",
              "diffutils.mo"]
# A third set, for setting seqconv-guess's costs (--tuning) without looking
# at the files it is measured on: catalogues of other packages, where a
# machine has them (not every one does; this set is not for the tests).
TUNING = ["libc.mo", "gettext-tools.mo", "gettext-runtime.mo", "make.mo", "tar.mo", "sed.mo", "wget.mo",
          "gnupg2.mo", "man-db.mo", "PackageKit.mo"]
CATALOGUES_MEASURED = HELD_APART
# The families of pages and the languages each serves.
FAMILIES = {
    "DOS": [("fr de es it pt nl da sv nb fi ca", "cp437 cp850 cp858"), ("pt", "cp860"), ("is", "cp861"),
            ("fr", "cp863"), ("da nb", "cp865"), ("pl cs sk hu sl hr ro", "cp852"),
            ("ru uk bg be sr mk", "cp866 cp855"), ("el", "cp737 cp869"), ("tr", "cp857"), ("lt lv et", "cp775"),
            ("he", "cp862"), ("th", "cp874")],
    "Windows": [("fr de es it pt nl da sv nb fi ca", "cp1252"), ("pl cs sk hu sl hr ro", "cp1250"),
                ("ru uk bg be sr mk", "cp1251"), ("el", "cp1253"), ("tr", "cp1254"), ("he", "cp1255"),
                ("ar fa", "cp1256"), ("lt lv et", "cp1257"), ("vi", "cp1258")],
    "ISO": [("fr de es it pt nl da sv nb fi ca", "iso-8859-1 iso-8859-15"), ("pl cs sk hu sl hr", "iso-8859-2"),
            ("ro", "iso-8859-16 iso-8859-2"), ("ru bg sr mk be", "iso-8859-5"), ("ar", "iso-8859-6"), ("el", "iso-8859-7"),
            ("he", "iso-8859-8"), ("tr", "iso-8859-9"), ("th", "iso-8859-11"), ("lt lv et", "iso-8859-13")],
    "KOI8": [("ru bg", "koi8-r"), ("uk", "koi8-u")],
    "Mac": [("fr de es it pt nl da sv fi", "mac-roman")],
}
SIZES = [200, 1024, 10240]
FOLDERS = {"nb": "nb nn no", "pt": "pt pt_BR", "fr": "fr fr_CA"}
# What the other detectors call the pages.
ALIASES = {"windows-1252": "cp1252", "windows-1250": "cp1250", "windows-1251": "cp1251", "windows-1253": "cp1253",
           "windows-1254": "cp1254", "windows-1255": "cp1255", "windows-1256": "cp1256", "windows-1257": "cp1257",
           "ibm437": "cp437", "ibm850": "cp850", "ibm852": "cp852", "ibm855": "cp855", "ibm866": "cp866",
           "cp-866": "cp866", "maccyrillic": "mac-cyrillic", "macintosh": "mac-roman", "mac-centraleurope": "x",
           "tis-620": "iso-8859-11", "iso-8859-8-i": "iso-8859-8", "ascii": "ascii", "utf-8": "utf-8"}


def codecs_of(src):
    codec = {}
    for line in open(os.path.join(src, "examples", "tables", "charsets")):
        if not line.startswith("#") and line.split():
            name, _library, python = line.split()
            codec[name] = python
    return codec


def held_prose(language):
    texts = []
    for folder in FOLDERS.get(language, language).split():
        for name in CATALOGUES_MEASURED:
            path = os.path.join(pairs.LOCALE, folder, "LC_MESSAGES", name)
            if os.path.exists(path):
                texts.extend(pairs.catalogue_texts(path))
    text = re.sub(r"<[^>]*>|%[-+ #0-9.]*[a-zA-Z]|_(?=\w)|&\w+;", " ", "\n".join(texts))
    return unicodedata.normalize("NFC", text)


# How programs write what a page lacks: Vietnamese tones as the combining
# marks CP1258 has, after the letter (as Windows writes it); Romanian's
# comma below as the cedilla of the pages before it; typographic quotes
# and dashes as ASCII. A sample with any other character the page lacks
# is not made (never a letter dropped).
ROMANIAN = pairs.CEDILLAS
TYPOGRAPHY = str.maketrans({"\u201c": '"', "\u201d": '"', "\u201e": '"', "\u00ab": '"', "\u00bb": '"',
                            "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u2013": "-", "\u2014": "-",
                            "\u2026": "...", "\u00a0": " ", "\u202f": " ", "\u2010": "-", "\u2043": "-",
                            "\u00a9": "(c)", "\u2192": "->", "\u21d2": "=>", "\u00d7": "x", "\u2260": "!="})


def encoded(text, codec, page, language):
    """The sample as a program writes it in the page, or None."""
    if page == "cp1258":
        text = pairs.tones_apart(text)
    for fallback in (None, ROMANIAN if language == "ro" else None, TYPOGRAPHY):
        if fallback is not None:
            text = text.translate(fallback)
        try:
            return text.encode(codec)
        except UnicodeEncodeError:
            continue
    return None


def screen(text, width=60):
    """The prose in a double frame, as a DOS program's screen has it."""
    words, lines, line = text.split(), [], ""
    for w in words:
        if len(line) + len(w) + 1 > width - 4:
            lines.append(line)
            line = ""
        line = (line + " " + w).strip()
    lines.append(line)
    rows = ["\u2554" + "\u2550" * (width - 2) + "\u2557"]
    rows += ["\u2551 " + l.ljust(width - 4) + " \u2551" for l in lines]
    rows.append("\u255a" + "\u2550" * (width - 2) + "\u255d")
    return "\r\n".join(rows) + "\r\n"


def samples(src, per_cell, seed=1):
    """(family, language, page, size, screen, bytes) for every cell."""
    codec = codecs_of(src)
    rng = random.Random(seed)
    prose = {}
    for family, groups in FAMILIES.items():
        for languages, pages in groups:
            for language in languages.split():
                text = prose.setdefault(language, held_prose(language))
                for page in pages.split():
                    for size in SIZES:
                        for framed in (False, True) if family == "DOS" else (False,):
                            for _ in range(per_cell):
                                if len(text) < size * 2:
                                    continue
                                start = rng.randrange(0, len(text) - size)
                                piece = text[start:start + size]
                                piece = screen(piece) if framed else piece
                                data = encoded(piece, codec[page], page, language)
                                if data and any(b >= 0x80 for b in data):
                                    yield family, language, page, size, framed, data


# Bilingual files: lines in a page among lines of English (manuals, logs,
# source comments), at these shares of English lines.
BILINGUAL = [("ru", "cp866 cp1251 koi8-r"), ("bg", "cp1251"), ("he", "cp1255 cp862"), ("pl", "cp1250 cp852"),
             ("el", "cp1253"), ("uk", "cp1251")]
ENGLISH_SHARES = [50, 80, 95]


def prose_lines(text):
    lines = [re.sub(r"\s+", " ", l).strip() for l in text.split("\n")]
    return [l for l in lines if 20 <= len(l) <= 120]


def english_lines():
    lines = []
    for name in CATALOGUES_MEASURED:
        path = os.path.join(pairs.LOCALE, "de", "LC_MESSAGES", name)
        if os.path.exists(path):
            lines.extend(prose_lines("\n".join(pairs.catalogue_originals(path))))
    return [l for l in lines if l.isascii()]


def bilingual_samples(src, per_cell, seed=2):
    """(family, language, page, size, screen, bytes): 60 lines, the given
    share of them English, the others in the page."""
    codec = codecs_of(src)
    rng = random.Random(seed)
    english = english_lines()
    for language, pages in BILINGUAL:
        native = prose_lines(held_prose(language))
        for page in pages.split():
            for share in ENGLISH_SHARES:
                for _ in range(per_cell):
                    lines = []
                    for k in range(60):
                        lines.append(rng.choice(english) if rng.randrange(100) < share else rng.choice(native))
                    data = encoded("\n".join(lines) + "\n", codec[page], page, language)
                    if data and any(b >= 0x80 for b in data):
                        yield f"bilingual {share}%", language, page, len(data), False, data


# Files that are UTF-8 but for a flaw: the last character cut (a copy
# stopped short), one line in a page (a line pasted from an old file), a
# line in five in a page (a file edited with two editors); and UTF-8 once,
# twice or three times read as a page and saved as UTF-8 again, a byte the
# page leaves undefined read as its C1 control, as Windows reads it.
DAMAGED_LANGUAGES = {"cp1252": "fr de es pl ru el", "iso-8859-1": "fr de pt", "cp437": "de fr ru",
                     "cp850": "es fr pl", "koi8-r": "ru fr", "mac-roman": "fr de el"}
STRAY_PAGES = {"fr": "cp1252", "de": "cp850", "ru": "cp1251", "pl": "cp1250", "el": "cp1253", "es": "iso-8859-1"}
DAMAGED_SETS = ["utf-8, last character cut", "utf-8, one line in a page", "utf-8, a line in five in a page",
                "mojibake once", "mojibake twice", "mojibake three times"]


def as_read(data, python):
    """The bytes as a page reads them, undefined ones as their C1 controls."""
    out = []
    for b in data:
        try:
            out.append(bytes([b]).decode(python))
        except UnicodeDecodeError:
            out.append(chr(b))
    return "".join(out)


def written_back(text, python):
    """The text written in the page again, C1 controls as their bytes; None
    where it holds a character the page lacks."""
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode(python)
        except UnicodeEncodeError:
            if 0x80 <= ord(ch) < 0xA0:
                out.append(ord(ch))
            else:
                return None
    return bytes(out)


def damaged_samples(src, per_cell, seed=3):
    """(set, language, page, size, screen, bytes, original): the page is
    that of the stray lines, or the one the mojibake came through."""
    codec = codecs_of(src)
    rng = random.Random(seed)
    for language, page in STRAY_PAGES.items():
        lines = prose_lines(held_prose(language))
        for _ in range(per_cell):
            text = "\n".join(rng.choice(lines) for _ in range(20)) + "\n"
            data = text.encode()
            cut = data[:-1].rstrip(b"\n")
            while cut and cut[-1] < 0x80:
                cut = cut[:-1]
            if cut and cut[-1] >= 0x80:
                # Cut inside the last character of two bytes or more.
                start = len(cut) - 1
                while start > 0 and cut[start] & 0xC0 == 0x80:
                    start -= 1
                if len(cut) - start > 1 or cut[start] >= 0xC0:
                    yield DAMAGED_SETS[0], language, page, len(cut), False, cut[:start + 1], None
            # The lines in the page are lines with letters it has.
            rows = text.split("\n")[:-1]
            strays = [e for e in (encoded(l, codec[page], page, language) for l in lines if not l.isascii()) if e]
            for name, which in ((DAMAGED_SETS[1], [rng.randrange(len(rows))]),
                                (DAMAGED_SETS[2], range(2, len(rows), 5))):
                parts = [r.encode() for r in rows]
                for k in which:
                    parts[k] = rng.choice(strays)
                yield name, language, page, len(text), False, b"\n".join(parts) + b"\n", None
    for page, languages in DAMAGED_LANGUAGES.items():
        for language in languages.split():
            lines = prose_lines(held_prose(language))
            for size in (200, 1024):
                for _ in range(per_cell):
                    text, picked = "", []
                    while len(text.encode()) < size:
                        picked.append(rng.choice(lines))
                        text = "\n".join(picked) + "\n"
                    data = original = text.encode()
                    if original.isascii():
                        continue  # no character mojibake can change
                    for times in range(1, 4):
                        data = as_read(data, codec[page]).encode()
                        yield DAMAGED_SETS[2 + times], language, page, size, False, data, original


def undone(codec, data, page, times):
    """The file put right by reading it back through the page so many
    times, or None where it cannot be."""
    for _ in range(times):
        back = written_back(data.decode("utf-8", errors="replace"), codec[page])
        if back is None:
            return None
        data = back
    return data


def judged(codec, cell, answer):
    """Whether an answer about a damaged file reads it right: UTF-8 (or
    the lines in a page named with a page that reads them right) for the
    files of UTF-8; the page and the times of damage that put a mojibake
    file right."""
    kind, _language, page, _size, _framed, data, original = cell
    if kind == DAMAGED_SETS[0]:
        return answer.startswith("utf-8") and "mis-decoded" not in answer
    if kind in DAMAGED_SETS[1:3]:
        mixed = re.match(r"mixed: utf-8 and (\S+) ", answer)
        if mixed:
            stray = b"".join(l + b"\n" for l in data.split(b"\n") if not is_utf8(l))
            return same_text(codec, mixed.group(1), page, stray)
        return kind == DAMAGED_SETS[1] and answer.startswith("utf-8") and "mis-decoded" not in answer
    named = re.match(r"utf-8 \(mis-decoded as (\S+) (\d) times?\)", answer)
    return bool(named) and named.group(1) in codec and \
        undone(codec, data, named.group(1), int(named.group(2))) == original


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


# Keymaps: a line a letter, the key, the letter and its name, as an
# editor's keymap has them; the letters other than ASCII of the language's
# prose, in both cases where it has them, in a random order.
SHAPES = ["keymaps", "source files", "ANSI art", "English, typographic"]  # files of a shape of their own
KEYMAPS = [("el", "cp1253 iso-8859-7 cp737"), ("ru", "cp1251 koi8-r cp866"), ("uk", "koi8-u cp1251"),
           ("he", "cp1255 cp862"), ("pl", "cp1250 iso-8859-2 cp852"), ("de", "cp1252 cp850"),
           ("cs", "cp1250 iso-8859-2"), ("tr", "cp1254 cp857")]


def keymap_samples(src, per_cell, seed=4):
    codec = codecs_of(src)
    rng = random.Random(seed)
    for language, pages in KEYMAPS:
        text = held_prose(language)
        letters = sorted({ch for ch in text if ord(ch) >= 0x80 and ch.isalpha()})
        letters = sorted(set(letters) | {ch.upper() for ch in letters if len(ch.upper()) == 1})
        for page in pages.split():
            writable = [ch for ch in letters if encoded(ch, codec[page], page, language) not in (None, b"?")]
            for _ in range(per_cell):
                rng.shuffle(writable)
                lines = ['" keymap for ' + language, "loadkeymap"]
                for ch in writable:
                    key = rng.choice("abcdefghijklmnopqrstuvwxyz;:'")
                    lines.append(f"{key}{rng.choice('abcdefghijklmnopqrstuvwxyz')}\t{ch}\t\" "
                                 f"{unicodedata.name(ch, 'LETTER')}")
                data = ("\n".join(lines) + "\n").encode(codec[page])
                yield "keymaps", language, page, len(data), False, data


# Source files: C with its comments in the page (a line of prose each,
# between ASCII code), as old programs were written; and ANSI art: a
# coloured frame of box drawing and shades round a few lines of prose,
# and its SAUCE record after a 0x1A, as art programs saved it.
SOURCES = [("fr", "cp850 cp1252 mac-roman"), ("de", "cp437 cp1252"), ("ru", "cp866 koi8-r cp1251"),
           ("pl", "cp852 cp1250"), ("el", "cp737 cp1253"), ("es", "cp850 iso-8859-1"), ("cs", "cp852 iso-8859-2")]
ART = [("de", "cp437 cp850"), ("fr", "cp437 cp850"), ("ru", "cp866"), ("el", "cp737"), ("pl", "cp852")]
CODE = ["int main(int argc, char **argv)", "{", "    int n = 0;", "    for (int i = 1; i < argc; ++i)",
        "        n += count(argv[i]);", "    return n > 0 ? 0 : 1;", "}", "static void close_all(void)",
        "    if (fd >= 0 && close(fd) != 0)", "        perror(\"close\");", "#include <stdio.h>"]


def source_samples(src, per_cell, seed=5):
    codec = codecs_of(src)
    rng = random.Random(seed)
    for language, pages in SOURCES:
        lines = [l for l in prose_lines(held_prose(language)) if not l.isascii()]
        for page in pages.split():
            for _ in range(per_cell):
                out, comments = [], 0
                while len(out) < 40:
                    if rng.randrange(3) == 0:
                        comment = encoded(rng.choice(lines), codec[page], page, language)
                        if comment is not None:
                            out.append(b"/* " + comment + b" */")
                            comments += 1
                    else:
                        out.append(rng.choice(CODE).encode())
                if comments:
                    end = b"\r" if page == "mac-roman" else b"\r\n" if page.startswith("cp") else b"\n"
                    data = end.join(out) + end
                    yield "source files", language, page, len(data), False, data


def art_samples(src, per_cell, seed=6):
    codec = codecs_of(src)
    rng = random.Random(seed)
    for language, pages in ART:
        lines = [l for l in prose_lines(held_prose(language)) if not l.isascii() and len(l) <= 56]
        for page in pages.split():
            for _ in range(per_cell):
                rows = []
                for y in range(rng.randrange(6, 16)):
                    row = ""
                    for x in range(0, 72, 8):
                        row += f"\x1b[{rng.choice('01')};{30 + rng.randrange(8)};{40 + rng.randrange(8)}m"
                        row += "".join(rng.choice("\u2591\u2592\u2593\u2588\u2584\u2580 ") for _ in range(8))
                    rows.append(row + "\x1b[0m")
                text = [rng.choice(lines) for _ in range(3)]
                rows.insert(0, "\x1b[1;37m\u2554" + "\u2550" * 58 + "\u2557\x1b[0m")
                rows[1:1] = ["\x1b[1;37m\u2551\x1b[0;33m " + t.ljust(56) + " \x1b[1;37m\u2551\x1b[0m" for t in text]
                rows.insert(len(text) + 1, "\x1b[1;37m\u255a" + "\u2550" * 58 + "\u255d\x1b[0m")
                body = encoded("\r\n".join(rows) + "\r\n", codec[page], page, language)
                if body is None:
                    continue
                sauce = (b"SAUCE00" + b"art".ljust(35) + b"someone".ljust(20) + b"group".ljust(20) + b"19940601" +
                         bytes([len(body) & 0xFF, len(body) >> 8 & 0xFF, 0, 0, 1, 1, 80, 0, len(rows), 0, 0, 0, 0, 0,
                                0, 0]) + b"IBM VGA".ljust(22, b"\0"))
                data = body + b"\x1a" + sauce
                yield "ANSI art", language, page, len(data), False, data


# English as a word processor writes it: the messages' English originals
# (a word for each placeholder) with their quotes and dashes made typographic as it types them (an
# apostrophe inside a word, quotes opening after a space and closing
# elsewhere, -- between words and ... as a dash and an ellipsis); its bytes
# 0x80-0xFF are only those signs.
ENGLISH_PAGES = "cp1252 mac-roman"


def typographic(text):
    text = re.sub(r"(?<=\w)'(?=\w)", "\u2019", text)
    text = re.sub(r"(^|(?<=[\s(\[]))['`]", "\u2018", text)
    text = re.sub(r'(^|(?<=[\s(\[]))"', "\u201c", text)
    text = text.replace("'", "\u2019").replace('"', "\u201d")
    text = re.sub(r"(?<=\w)--(?=\w)", "\u2014", text.replace(" -- ", " \u2013 "))
    return text.replace("...", "\u2026")


def english_samples(src, per_cell, seed=7):
    codec = codecs_of(src)
    rng = random.Random(seed)
    lines = [typographic(re.sub(r"%[-+ #0-9.]*[a-zA-Z]", "name", l)) for l in english_lines()]
    lines = [l for l in lines if not l.isascii()] * 2 + [l for l in lines if l.isascii()]
    for page in ENGLISH_PAGES.split():
        for size in SIZES:
            made = 0
            while made < 4 * per_cell:
                out = []
                while sum(len(l) + 1 for l in out) < size:
                    out.append(rng.choice(lines))
                data = ("\n".join(out) + "\n").encode(codec[page])
                if any(b >= 0x80 for b in data):
                    made += 1
                    yield "English, typographic", "en", page, size, False, data


def preference(names, page):
    """seqconv-guess's order for pages that read a file alike: ISO 8859,
    KOI8, Windows, DOS, Mac, each in the order the tables are listed."""
    for rank, family in enumerate(("iso-", "koi8-", "cp12", "cp", "mac-")):
        if page.startswith(family):
            return rank * 1000 + names.index(page)
    return 5000 + names.index(page)


def expected_name(codec, page, data):
    """The name the stated rule gives: of the pages that read the file as
    its page does, the first in that order."""
    names = list(codec)
    alike = [p for p in names if same_text(codec, p, page, data)]
    return min(alike, key=lambda p: preference(names, p))


def same_text(codec, guess, page, data):
    if guess == page:
        return True
    if guess not in codec:
        return False
    return data.decode(codec[guess], errors="replace") == data.decode(codec[page], errors="replace")


def ask_guess(binary, data):
    """The name, and whether seqconv-guess is sure of it (status 0)."""
    run = subprocess.run([binary], input=data, capture_output=True)
    answer = run.stdout.decode(errors="replace").strip().split("(standard input): ", 1)[-1]
    # Undecided: its likeliest, for the exact count.
    return (answer.split(" or ")[0] if " or " in answer else answer), run.returncode == 0


def ask_uchardet(codec, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        out = subprocess.run(["uchardet", f.name], capture_output=True).stdout.decode().strip().lower()
    return page_of(codec, out)


# Python's detectors, as Debian packages them (its modules need Debian's
# own Python), asked for each file named on a line.
PYTHON_PEERS = {
    "chardet 5.1": ("python3-chardet", "import chardet\n"
                    "def ask(data):\n    return chardet.detect(data)['encoding']\n"),
    "charset-normalizer 3.0": ("python3-charset-normalizer", "import charset_normalizer\n"
                               "def ask(data):\n    best = charset_normalizer.from_bytes(data).best()\n"
                               "    return best.encoding if best else None\n"),
    "ICU": ("python3-icu", "import icu\n"
            "def ask(data):\n    d = icu.CharsetDetector(data)\n    return d.detect().getName()\n"),
}
ASK_EACH = ("import sys\n"
            "for path in sys.stdin.read().split('\\n'):\n"
            "    if path:\n"
            "        try:\n            answer = ask(open(path, 'rb').read())\n"
            "        except Exception:\n            answer = None\n"
            "        print(str(answer or 'none').lower())\n")


def page_of(codec, answer):
    """A peer's answer as the name of one of our pages, where Python's
    codecs take both for the same codec; else as it came."""
    answer = ALIASES.get(answer, answer)
    if answer in codec:
        return answer
    try:
        name = codecs.lookup(answer.replace("ibm", "cp") if answer.startswith("ibm") else answer).name
    except LookupError:
        return answer
    for page, python in codec.items():
        if codecs.lookup(python).name == name:
            return page
    return answer


def python_runner(src, package, script):
    """Asks Debian's Python with the peer's module for each file, or None."""
    debian = "/usr/bin/python3"
    probe = script.split("\n")[0]
    if subprocess.run([debian, "-c", probe], capture_output=True).returncode != 0:
        subprocess.run(["sh", os.path.join(src, "tests", "install-debian.sh"), package], capture_output=True)
    if not os.path.exists(debian) or subprocess.run([debian, "-c", probe], capture_output=True).returncode != 0:
        return None
    return lambda paths: subprocess.run([debian, "-c", script + ASK_EACH], input="\n".join(paths),
                                        capture_output=True, text=True).stdout.split()


def enca_runner(src):
    """enca, where it knows the file's language (-L), for each file."""
    if not shutil.which("enca"):
        subprocess.run(["sh", os.path.join(src, "tests", "install-debian.sh"), "enca"], capture_output=True)
    if not shutil.which("enca"):
        return None
    listed = subprocess.run(["enca", "--list", "languages"], capture_output=True, text=True).stdout
    languages = {line.split(":")[0].strip() for line in listed.splitlines() if ":" in line}
    named = {"be": "belarusian", "bg": "bulgarian", "cs": "czech", "et": "estonian", "hr": "croatian",
             "hu": "hungarian", "lt": "lithuanian", "lv": "latvian", "pl": "polish", "ru": "russian",
             "sk": "slovak", "sl": "slovene", "uk": "ukrainian"}

    def ask(path, language):
        if named.get(language) not in languages:
            return None  # not asked: no language of its own
        out = subprocess.run(["enca", "-L", named[language], "-i", path], capture_output=True,
                             text=True).stdout.strip()
        return out.lower() or "none"
    return ask


def jschardet_runner(tmp):
    """A node script that answers for each file named on a line, or None."""
    if not shutil.which("npm") or not shutil.which("node"):
        return None
    folder = os.path.join(tmp, "js")
    os.makedirs(folder)
    if subprocess.run(["npm", "install", "--silent", "--prefix", folder, "jschardet@4.0.0"],
                      capture_output=True).returncode != 0:
        return None
    script = os.path.join(folder, "ask.js")
    with open(script, "w") as f:
        f.write("const j = require('jschardet'); const fs = require('fs');\n"
                "for (const p of fs.readFileSync(0, 'utf8').split('\\n').filter(Boolean)) {\n"
                "  const r = j.detect(fs.readFileSync(p), {minimumThreshold: 0});\n"
                "  console.log(((r && r.encoding) || 'none').toLowerCase()); }\n")
    return lambda paths: subprocess.run(["node", script], input="\n".join(paths), capture_output=True,
                                        text=True, cwd=folder).stdout.split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--samples", type=int, default=6)
    parser.add_argument("--floor", type=float)
    parser.add_argument("--peers", action="store_true", help="ask uchardet and jschardet too")
    parser.add_argument("--failures", action="store_true", help="list seqconv-guess's wrong answers by page")
    parser.add_argument("--tuning", action="store_true", help="the files of the tuning set, not the held-out one")
    args = parser.parse_args()
    global CATALOGUES_MEASURED
    CATALOGUES_MEASURED = TUNING if args.tuning else HELD_APART
    src = os.path.join(HERE, "..")
    codec = codecs_of(src)
    cells = [c + (None,) for c in samples(src, args.samples)] + \
        [c + (None,) for c in bilingual_samples(src, args.samples)] + \
        [c + (None,) for c in keymap_samples(src, args.samples)] + \
        [c + (None,) for c in source_samples(src, args.samples)] + \
        [c + (None,) for c in art_samples(src, args.samples)] + \
        [c + (None,) for c in english_samples(src, args.samples)] + list(damaged_samples(src, args.samples))
    tools = {"seqconv-guess": lambda d: ask_guess(args.binary, d)}
    sure_tally = {}
    notes = []
    with tempfile.TemporaryDirectory() as tmp:
        if args.peers:
            if not shutil.which("uchardet"):
                subprocess.run(["sh", os.path.join(src, "tests", "install-debian.sh"), "uchardet"], capture_output=True)
            if shutil.which("uchardet"):
                tools["uchardet"] = lambda d: ask_uchardet(codec, d)
            else:
                notes.append("uchardet: not installed, skipped")
            paths = []
            for i, cell in enumerate(cells):
                paths.append(os.path.join(tmp, f"{i}.txt"))
                open(paths[-1], "wb").write(cell[5])
            js = jschardet_runner(tmp)
            if js:
                answers = js(paths)
                tools["jschardet"] = {id(c): page_of(codec, a) for c, a in zip(cells, answers)}  # asked at once
            else:
                notes.append("jschardet: npm could not install it, skipped")
            for peer, (package, script) in PYTHON_PEERS.items():
                ask = python_runner(src, package, script)
                if ask:
                    answers = ask(paths)
                    if len(answers) == len(cells):
                        tools[peer] = {id(c): page_of(codec, a) for c, a in zip(cells, answers)}
                        continue
                notes.append(f"{peer}: Debian's {package} could not be had or did not answer, skipped")
            enca = enca_runner(src)
            if enca:
                answers = {id(c): enca(p, c[1]) for c, p in zip(cells, paths)}
                tools["enca"] = {k: a and page_of(codec, a) for k, a in answers.items()}
            else:
                notes.append("enca: Debian's enca could not be had, skipped")
        tally, wrong = {}, {}
        for cell in cells:
            family, _language, page, size, framed, data, _original = cell
            damaged = family in DAMAGED_SETS
            # (A SAUCE record is no text: the art reads right or not.)
            text = data[:-129] if family == "ANSI art" else data
            expected = None if damaged else expected_name(codec, page, text)
            for tool, ask in tools.items():
                guess = ask[id(cell)] if isinstance(ask, dict) else ask(data)
                if guess is None:
                    continue  # a file the tool is not asked about
                guess, sure = guess if isinstance(guess, tuple) else (guess, True)
                keys = (family,) if family.startswith("bilingual") or family in SHAPES or damaged else \
                    ("all", family, f"{size} B", "DOS screens" if framed else None)
                right = judged(codec, cell, guess) if damaged else same_text(codec, guess, page, text)
                for key in keys:
                    if key is None:
                        continue
                    t = tally.setdefault((tool, key), [0, 0, 0])
                    t[0] += 1
                    t[1] += right
                    t[2] += right if damaged else guess == expected
                    u = sure_tally.setdefault((tool, key), [0, 0])
                    u[0] += sure
                    u[1] += sure and not right
                if tool == "seqconv-guess" and not right:
                    wrong.setdefault((family if damaged else page, _language), collections.Counter())[guess] += 1
    keys = ["all"] + list(FAMILIES) + [f"{s} B" for s in SIZES] + ["DOS screens"] + \
        [f"bilingual {s}%" for s in ENGLISH_SHARES] + SHAPES + DAMAGED_SETS
    print("%-14s %-32s %8s %10s %8s %8s %11s" % ("detector", "files", "count", "same text", "exact", "sure",
                                                 "sure wrong"))
    for tool in tools:
        for key in keys:
            n, same, exact = tally.get((tool, key), [0, 0, 0])
            sure, sure_wrong = sure_tally.get((tool, key), [0, 0])
            if n:
                print("%-14s %-32s %8d %9.1f%% %7.1f%% %7.1f%% %10.2f%%" % (
                    tool, key, n, 100 * same / n, 100 * exact / n, 100 * sure / n,
                    100 * sure_wrong / sure if sure else 0))
    for note in notes:
        print("note:", note)
    if args.failures:
        for (page, language), guesses in sorted(wrong.items(), key=lambda kv: -sum(kv[1].values())):
            print(f"wrong: {page} {language}: " + ", ".join(f"{g} {n}" for g, n in guesses.most_common(4)))
    status = 0
    for key in keys:
        n, same, _ = tally.get(("seqconv-guess", key), [0, 0, 0])
        if key == "keymaps":
            # Several alphabets read a list of letters nearly alike: the
            # answer is right or says it is unsure.
            sure, sure_wrong = sure_tally.get(("seqconv-guess", key), [0, 0])
            if args.floor is not None and n and 100 * (n - sure_wrong) / n < args.floor:
                print(f"FAILED: keymaps: seqconv-guess is sure of a page that reads them otherwise in "
                      f"{100 * sure_wrong / n:.1f}%, more than {100 - args.floor:.1f}%")
                status = 1
        elif args.floor is not None and n and 100 * same / n < args.floor:
            print(f"FAILED: {key}: seqconv-guess names a page that reads the files right in "
                  f"{100 * same / n:.1f}%, under the floor of {args.floor}%")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
