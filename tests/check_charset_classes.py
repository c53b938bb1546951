#!/usr/bin/env python3
"""txtclean's character classes: txtclean/charset_classes.h is what
txtclean/make_charset_classes.py makes now, and every code page's bytes,
decoded by Python's codecs and classed by unicodedata (a letter, number
or mark: a word byte), get the classes of the characters the header gives
them, wherever
tests/letter-disagreements.txt does not say otherwise, with a reason; a
listed difference that no longer occurs fails too. The frames txtclean
tells by their bytes are no letters, numbers or marks, one column each;
the manual page and docs/txtclean-charsets.md name the header's Unicode version.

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
    version = re.search(r'UNICODE_VERSION\[\] = "([0-9.]+)"', old).group(1)
    if version == unicodedata.unidata_version:
        if new != old:
            failed.append("txtclean/charset_classes.h is not what make_charset_classes.py makes: run it again")
    else:
        print(f"note: Python has Unicode {unicodedata.unidata_version}, the header {version}: "
              "only the code pages' defined bytes compared")

    # The manual page and the document name the version the header holds.
    for doc, pattern in (("man/txtclean.1.in", r"character database, version ([0-9.]+)"),
                         ("docs/txtclean-charsets.md", r"character database \(version\s+([0-9.]+)")):
        said = re.search(pattern, open(os.path.join(src, doc)).read())
        if not said or said.group(1).rstrip(".") != version:
            failed.append(f"{doc} does not say the classes are of Unicode {version}")

    frames = re.search(r"FRAME_FIRST = 0x([0-9A-F]+), FRAME_LAST = 0x([0-9A-F]+)", old)
    for cp in range(int(frames.group(1), 16), int(frames.group(2), 16) + 1):
        ch = chr(cp)
        if unicodedata.category(ch)[0] in "LNM" or unicodedata.east_asian_width(ch) in "WF":
            failed.append(f"U+{cp:04X} is a letter, number, mark or wide, but txtclean takes it for a frame")

    listed = []
    for line in open(os.path.join(src, "tests", "letter-disagreements.txt")):
        if line.startswith("#") or not line.strip():
            continue
        page, byte, reason = line.split(" ", 2)
        assert reason.strip(), line
        listed.append([page, int(byte, 16), False])
    codecs = {}
    for line in open(os.path.join(src, "examples", "tables", "charsets")):
        if not line.startswith("#") and line.split():
            name, _library, codec = line.split()
            codecs[name] = codec
    none = int(re.search(r"NO_CHARACTER = 0x([0-9A-F]+);", old).group(1), 16)
    pages = re.findall(r'\{"([^"]+)", "[^"]*",\s*\{([^}]*)\}\}', old)
    if sorted(name for name, _ in pages) != sorted(codecs):
        failed.append("the header's code pages are not the shipped ones")
    for name, characters in pages:
        characters = [int(x, 16) for x in characters.split(",")]
        if len(characters) != 128:
            failed.append(f"{name}: {len(characters)} characters in the header, not 128")
            continue
        for b in range(0x80, 0x100):
            try:
                ch = bytes([b]).decode(codecs[name])
            except UnicodeDecodeError:
                ch = None
            c = characters[b - 0x80]
            # txtclean classes the header's character as the UTF-8 cleaner
            # does: a letter, number or mark is a word byte.
            header = (c != none, c != none and unicodedata.category(chr(c))[0] in "LNM")
            python = (ch is not None, ch is not None and unicodedata.category(ch)[0] in "LNM")
            if version != unicodedata.unidata_version:
                header, python = header[:1], python[:1]
            if header == python:
                continue
            entry = next((e for e in listed if e[0] == name and e[1] == b), None)
            if entry:
                entry[2] = True
            else:
                what = f"U+{ord(ch):04X} {unicodedata.category(ch)}" if ch else "no character to Python"
                failed.append(f"{name} 0x{b:02X} ({what}): (defined, word) {header} in the header, {python} to "
                              "Python, and not in tests/letter-disagreements.txt")
    for page, byte, used in listed:
        if not used and version == unicodedata.unidata_version:
            failed.append(f"{page} 0x{byte:02X} is listed but is classed alike now")
    for f in failed:
        print("FAILED:", f)
    if not failed:
        print(f"charset classes: {len(pages)} code pages agree with Python but where listed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
