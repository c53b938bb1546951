#!/usr/bin/env python3
"""txtclean's charset classes: txtclean/charset_classes.h is what
txtclean/make_charset_classes.py makes now (from the C library and, for
UTF-8, Python's unicodedata), and every code page's letters and digits
agree with Python's codecs and unicodedata (general category L or N)
wherever tests/letter-disagreements.txt does not say otherwise, with a
reason; a listed difference that no longer occurs fails too. The frames
txtclean tells by their bytes (U+2500-U+25BF) are no letters.

usage: check_charset_classes.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import unicodedata


def main():
    src = sys.argv[1]
    committed = os.path.join(src, "txtclean", "charset_classes.h")
    failed = []
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(tmp, "charset_classes.h")
        subprocess.run([sys.executable, os.path.join(src, "txtclean", "make_charset_classes.py"), made], check=True)
        new, old = open(made).read(), open(committed).read()
    version = re.search(r"Unicode ([0-9.]+)", old).group(1)
    if version == unicodedata.unidata_version:
        if new != old:
            failed.append("txtclean/charset_classes.h is not what make_charset_classes.py makes: run it again")
    else:
        # Another Python knows another Unicode: only the code pages, which
        # come from the C library, must be the same.
        part = lambda text: text[text.index("CODE_PAGE_LETTERS"):text.index("struct CodeRange")]
        if part(new) != part(old):
            failed.append("the code pages of txtclean/charset_classes.h are not what the C library gives now")
        print(f"note: Python has Unicode {unicodedata.unidata_version}, the header {version}: its ranges not compared")

    # txtclean takes U+2500-U+25BF (box drawing, blocks, geometric shapes)
    # for delimiters by their first two bytes, without a look-up.
    for cp in range(0x2500, 0x25C0):
        if unicodedata.category(chr(cp))[0] in "LNM":
            failed.append(f"U+{cp:04X} is a letter, number or mark, but txtclean takes it for a frame")

    listed = []
    for line in open(os.path.join(src, "tests", "letter-disagreements.txt")):
        if line.startswith("#") or not line.strip():
            continue
        span, reason = line.split(" ", 1)
        assert reason.strip(), line
        first, _, last = span.partition("-")
        listed.append([int(first[2:], 16), int((last or first)[2:], 16), False])
    codecs = {}
    for line in open(os.path.join(src, "examples", "tables", "charsets")):
        if not line.startswith("#") and line.split():
            name, _library, codec = line.split()
            codecs[name] = codec
    pages = re.findall(r'\{"([^"]+)", \{([^}]*)\}\}', old)
    if sorted(name for name, _ in pages) != sorted(codecs):
        failed.append("the header's code pages are not the shipped ones")
    for name, bits in pages:
        bits = [int(x, 16) for x in bits.split(",")]
        for b in range(0x80, 0x100):
            table = bool(bits[(b - 0x80) // 8] >> (b % 8) & 1)
            try:
                ch = bytes([b]).decode(codecs[name])
            except UnicodeDecodeError:
                ch = None
            python = ch is not None and unicodedata.category(ch)[0] in "LN"
            if table == python:
                continue
            span = next((s for s in listed if ch is not None and s[0] <= ord(ch) <= s[1]), None)
            if span:
                span[2] = True
            else:
                what = f"U+{ord(ch):04X} {unicodedata.category(ch)}" if ch else "no character to Python"
                failed.append(f"{name} 0x{b:02X} ({what}): {'a letter or digit' if table else 'not one'} in the "
                              "table, the other way to Python, and not in tests/letter-disagreements.txt")
    for first, last, used in listed:
        if not used:
            failed.append(f"U+{first:04X}-U+{last:04X} is listed but no code page differs there any more")
    for f in failed:
        print("FAILED:", f)
    if not failed:
        print(f"charset classes: {len(pages)} code pages agree with Python but where listed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
