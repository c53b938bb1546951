#!/usr/bin/env python3
"""Checks every shipped code-page table through the built seqconv against
Python's codecs, a converter written apart from the C library's that made
the tables.

For NAME-to-utf8.tab, every byte that a table may hold is converted; for
utf8-to-NAME.tab, every character the code page has in Python, and every
pattern of the table. Where the two libraries disagree, the disagreement
is printed; the set of them must equal the committed list, so a new one
(or a fault of seqconv) fails the test, and so does a listed one that has
gone.

usage: check_tables.py SEQCONV EXAMPLES_DIR KNOWN_DISAGREEMENTS
       (with --write, writes the list found instead of comparing)
"""
import os
import subprocess
import sys
import unicodedata

UNSTORABLE = b"\0\t\n\v\f\r\x1a "
# Vietnamese tone marks: grave, acute, tilde, hook above, dot below.
TONE_MARKS = "\u0300\u0301\u0303\u0309\u0323"


def split_tone_marks(text, codec):
    """Each character the codec lacks with its tone mark split off, as
    CP1258 writes it: the base letter keeps its other marks (circumflex,
    breve, horn), the tone mark follows it."""
    out = []
    for ch in text:
        try:
            ch.encode(codec)
            out.append(ch)
            continue
        except UnicodeEncodeError:
            pass
        parts = unicodedata.normalize("NFD", ch)
        tones = "".join(c for c in parts if c in TONE_MARKS)
        base = unicodedata.normalize("NFC", "".join(c for c in parts if c not in TONE_MARKS))
        out.append(base + tones if tones else ch)
    return "".join(out)


def convert(seqconv, table, words):
    """Each word on a line of its own through seqconv; the converted words.

    A NUL goes before each word and must come out unchanged before its
    conversion: a table that loads an empty record would hold the word's
    first byte back with the NUL and leave it unconverted.
    """
    env = {"SEQCONVTAB": table}
    data = b"".join(b"\0" + w + b"\n" for w in words)
    result = subprocess.run([seqconv], input=data, env=env, capture_output=True, check=True)
    lines = result.stdout.split(b"\r\n")
    assert lines[-1] == b"" and len(lines) == len(words) + 1, table
    return [line[1:] if line[:1] == b"\0" else b"(no NUL first) " + line for line in lines[:-1]]


def table_patterns(path):
    words = open(path, "rb").read().split()
    return words[1::2]


def show_char(data):
    """U+XXXX for UTF-8 bytes of one character, else the bytes in hex."""
    try:
        text = data.decode("utf-8")
        if len(text) == 1:
            return "U+%04X" % ord(text)
    except UnicodeDecodeError:
        pass
    return "bytes " + data.hex(" ").upper()


def show_byte(data):
    return "byte 0x%s" % data.hex().upper() if len(data) == 1 else show_char(data)


def decode(byte, codec):
    try:
        return byte.decode(codec)
    except UnicodeDecodeError:
        return None


def check_to_utf8(seqconv, tables, file, codec):
    words = [bytes([b]) for b in range(256) if b not in UNSTORABLE]
    got = convert(seqconv, os.path.join(tables, file + "-to-utf8.tab"), words)
    found = []
    for byte, out in zip(words, got):
        ch = decode(byte, codec)
        want = ch.encode("utf-8") if ch is not None else byte
        if out != want:
            python = "U+%04X" % ord(ch) if ch is not None else "nothing"
            library = "nothing" if out == byte else show_char(out)
            found.append("%s-to-utf8 byte 0x%02X: Python %s, C library %s"
                         % (file, byte[0], python, library))
    return found


def check_from_utf8(seqconv, tables, file, codec):
    table = os.path.join(tables, "utf8-to-" + file + ".tab")
    chars = {decode(bytes([b]), codec) for b in range(256)} - {None}
    words = {ch.encode("utf-8") for ch in chars} | set(table_patterns(table))
    words = sorted(w for w in words if not any(b in UNSTORABLE for b in w))
    got = convert(seqconv, table, words)
    found = []
    for word, out in zip(words, got):
        try:
            want = split_tone_marks(word.decode("utf-8"), codec).encode(codec)
        except UnicodeEncodeError:
            want = word
        if out != want:
            python = "nothing" if want == word else show_byte(want)
            library = "nothing" if out == word else show_byte(out)
            found.append("utf8-to-%s %s: Python %s, C library %s"
                         % (file, show_char(word), python, library))
    return found


def check_vietnamese(seqconv, examples):
    """Real Vietnamese prose through utf8-to-cp1258.tab, whose tone marks
    CP1258 writes apart from most letters."""
    text = open(os.path.join(examples, "sample-vietnamese.txt"), encoding="utf-8").read()
    table = os.path.join(examples, "tables", "utf8-to-cp1258.tab")
    result = subprocess.run([seqconv], input=text.encode("utf-8"), env={"SEQCONVTAB": table},
                            capture_output=True, check=True)
    want = split_tone_marks(text, "cp1258").encode("cp1258").replace(b"\n", b"\r\n")
    if result.stdout == want:
        print("ok: Vietnamese prose to CP1258 as Python's codec writes it with the tone marks split off")
        return True
    for i, (a, b) in enumerate(zip(result.stdout, want)):
        if a != b:
            break
    print("FAILED: Vietnamese prose to CP1258 differs at byte %d: %r, Python %r"
          % (i, result.stdout[i:i + 12], want[i:i + 12]))
    return False


def main():
    args = [a for a in sys.argv[1:] if a != "--write"]
    seqconv, examples, known_path = args
    tables = os.path.join(examples, "tables")
    found = []
    for line in open(os.path.join(tables, "charsets")):
        if line.startswith("#") or not line.strip():
            continue
        file, _name, codec = line.split()
        found += check_to_utf8(seqconv, tables, file, codec)
        found += check_from_utf8(seqconv, tables, file, codec)
    if "--write" in sys.argv:
        with open(known_path, "w") as f:
            f.write("".join(line + "\n" for line in found))
        return 0
    vietnamese_ok = check_vietnamese(seqconv, examples)
    known = [line.rstrip("\n") for line in open(known_path) if line.strip()]
    for line in found:
        print(line)
    new = sorted(set(found) - set(known))
    gone = sorted(set(known) - set(found))
    for line in new:
        print("FAILED, not in %s: %s" % (known_path, line))
    for line in gone:
        print("FAILED, listed but agrees now: %s" % line)
    print("%d disagreements between Python's codecs and the C library, all listed"
          % len(found) if not new and not gone else "")
    return 1 if new or gone or not vietnamese_ok else 0


if __name__ == "__main__":
    sys.exit(main())
