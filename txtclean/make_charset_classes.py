#!/usr/bin/env python3
"""Writes txtclean/charset_classes.h, txtclean's one source of character
classes, all from Unicode's character database as Python's unicodedata
has it:

- for UTF-8, the code point ranges of the letters and numbers (general
  category L or N), of the combining marks (M), and of the characters
  that take no column (marks Mn and Me, formats Cf but the soft hyphen,
  the Hangul medial vowels and final consonants) or two (East Asian Wide
  and Fullwidth);
- for each code page whose tables ship (examples/tables/charsets), the
  character each byte 0x80-0xFF stands for, by the C library's converter,
  which made the tables (through ctypes): txtclean classes them by the
  ranges above, seqconv-guess reads them as text;
- each such page's other names, as the C library's gconv-modules files
  give them: the names seqconv-table takes for it.

usage: make_charset_classes.py [OUTPUT]   (default: charset_classes.h beside it)
"""
import codecs
import ctypes
import ctypes.util
import encodings.aliases
import glob
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
CHARSETS = os.path.join(HERE, "..", "examples", "tables", "charsets")
# Box drawing, blocks and geometric shapes: the frames of a screen, which
# the UTF-8 cleaner tells by their first two bytes.
FRAME_FIRST, FRAME_LAST = 0x2500, 0x25BF
NO_CHARACTER = 0xFFFF  # a byte of a code page that stands for none
# Where the C library describes its converters.
GCONV_FOLDERS = ["/usr/lib/*/gconv", "/usr/lib/gconv", "/usr/lib64/gconv"]

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value


def code_point(charset, byte):
    """The code point of byte in charset by the library's converter, or
    None where it has none (or more than one)."""
    cd = libc.iconv_open(b"UCS-4LE", charset.encode())
    assert cd not in (None, FAILED), charset
    try:
        src = ctypes.create_string_buffer(bytes([byte]), 1)
        out = ctypes.create_string_buffer(16)
        src_p, out_p = ctypes.c_char_p(ctypes.addressof(src)), ctypes.c_char_p(ctypes.addressof(out))
        src_left, out_left = ctypes.c_size_t(1), ctypes.c_size_t(16)
        if libc.iconv(cd, ctypes.byref(src_p), ctypes.byref(src_left), ctypes.byref(out_p),
                      ctypes.byref(out_left)) != 0:
            return None
        if libc.iconv(cd, None, None, ctypes.byref(out_p), ctypes.byref(out_left)) == FAILED:
            return None
        made = out.raw[:16 - out_left.value]
        return int.from_bytes(made, "little") if len(made) == 4 else None
    finally:
        libc.iconv_close(cd)


def category(cp):
    return unicodedata.category(chr(cp))


def is_word(cp):
    return category(cp)[0] in "LN"


def is_mark(cp):
    return category(cp)[0] == "M"


def width(cp):
    """The columns a character takes on a terminal: 0, 1 or 2."""
    c = category(cp)
    if c in ("Mn", "Me") or (c == "Cf" and cp != 0xAD) or 0x1160 <= cp <= 0x11FF or 0xD7B0 <= cp <= 0xD7FF:
        return 0
    return 2 if unicodedata.east_asian_width(chr(cp)) in "WF" else 1


def ranges(test):
    """The code points 0x80-0x10FFFF that pass test, as (first, last) runs."""
    runs, start = [], None
    for cp in range(0x80, 0x110000):
        if test(cp):
            if start is None:
                start = cp
        elif start is not None:
            runs.append((start, cp - 1))
            start = None
    if start is not None:
        runs.append((start, 0x10FFFF))
    return runs


def library_names():
    """Each charset name of the gconv-modules files, with the converter it
    stands for: the first line that names it decides, as in
    seqconv-table --list."""
    target = {}
    files = []
    for pattern in GCONV_FOLDERS:
        for folder in sorted(glob.glob(pattern)):
            files.append(os.path.join(folder, "gconv-modules"))
            files.extend(sorted(glob.glob(os.path.join(folder, "gconv-modules.d", "*.conf"))))
    for path in files:
        if not os.path.exists(path):
            continue
        for line in open(path, encoding="latin-1"):
            words = line.split("#")[0].split()
            if len(words) < 3 or words[0] not in ("alias", "module"):
                continue
            name = words[1].rstrip("/").upper()
            if name and name not in target and name != "INTERNAL":
                target[name] = words[2].rstrip("/").upper() if words[0] == "alias" else None
    if not target:
        sys.exit("make_charset_classes.py: no gconv-modules file of the C library found")

    def converter(name):
        seen = set()
        while target.get(name) and name not in seen:
            seen.add(name)
            name = target[name]
        return name
    return {name: converter(name) for name in target}


def other_names(stem, library_name, names):
    """The names the C library takes for the charset library_name, but the
    stem the tables are named by, each one it opens."""
    converter = names.get(library_name.upper(), library_name.upper())
    found = []
    for name in sorted(names):
        if names[name] != converter or name.lower() == stem:
            continue
        cd = libc.iconv_open(b"UTF-8", name.encode())
        if cd in (None, FAILED):
            continue
        libc.iconv_close(cd)
        found.append(name)
    return found


# Labels of the pages that browsers and the IANA registry use, which
# Python's codecs do not know by.
WEB_LABELS = {
    "mac-roman": ["x-mac-roman"],
    "cp874": ["dos-874", "windows-874"],
    "cp1250": ["x-cp1250"], "cp1251": ["x-cp1251"], "cp1252": ["x-cp1252"], "cp1253": ["x-cp1253"],
    "cp1254": ["x-cp1254"], "cp1255": ["x-cp1255"], "cp1256": ["x-cp1256"], "cp1257": ["x-cp1257"],
    "cp1258": ["x-cp1258"],
}


def same_name(name):
    """A name as the programs compare it: ASCII case ignored, - and _ left
    out (latin-1 is latin1, koi8r koi8-r)."""
    return name.upper().replace("_", "").replace("-", "")


def python_names(codec):
    """The names Python's codecs take for the page's codec: its own and
    every alias that leads to it."""
    target = codecs.lookup(codec).name
    found = [target]
    for alias, module in sorted(encodings.aliases.aliases.items()):
        try:
            if codecs.lookup(module).name == target:
                found.append(alias)
        except LookupError:
            continue
    return found


def code_pages():
    pages = []
    listed = []
    with open(CHARSETS) as f:
        for line in f:
            if line.startswith("#") or not line.split():
                continue
            listed.append(line.split())
    names = library_names()
    for name, library_name, codec in listed:
        characters = []
        for b in range(0x80, 0x100):
            cp = code_point(library_name, b)
            if cp is not None and not 0x80 <= cp < 0x10000:
                sys.exit(f"make_charset_classes.py: {name} 0x{b:02X} is U+{cp:04X}, outside U+0080-U+FFFF")
            characters.append(NO_CHARACTER if cp is None else cp)
        others, seen = [], {same_name(name)}
        for other in other_names(name, library_name, names) + python_names(codec) + WEB_LABELS.get(name, []):
            if same_name(other) not in seen:
                seen.add(same_name(other))
                others.append(other)
        pages.append((name, library_name, characters, others))
    # A name stands for one page only.
    owner = {}
    for name, _, _, others in pages:
        for other in [name] + others:
            if owner.setdefault(same_name(other), name) != name:
                sys.exit(f"make_charset_classes.py: {other} names both {owner[same_name(other)]} and {name}")
    return pages


def write_ranges(f, label, runs, what):
    f.write(f"// {what}, from U+0080 on.\ninline constexpr CodeRange {label}[] = {{\n")
    for i in range(0, len(runs), 4):
        f.write("    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in runs[i:i + 4]) + "\n")
    f.write("};\n\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "charset_classes.h")
    for cp in range(FRAME_FIRST, FRAME_LAST + 1):
        if is_word(cp) or is_mark(cp) or width(cp) != 1:
            sys.exit(f"make_charset_classes.py: U+{cp:04X} is no frame: a word or mark, or not one column wide")
    pages = code_pages()
    with open(out, "w") as f:
        f.write("// Made by txtclean/make_charset_classes.py from Unicode's character\n"
                f"// database (Unicode {unicodedata.unidata_version}, as Python's unicodedata has it) and,\n"
                "// for the code pages' characters, the C library's converters. Do not\n"
                "// edit: run it again.\n")
        f.write("#ifndef TXTCLEAN_CHARSET_CLASSES_H\n#define TXTCLEAN_CHARSET_CLASSES_H\n\n")
        f.write(f'inline constexpr char UNICODE_VERSION[] = "{unicodedata.unidata_version}";\n\n')
        f.write("// The frames of a screen, box drawing, blocks and geometric shapes:\n"
                "// no letter, number or mark among them, each one column wide.\n"
                f"constexpr unsigned FRAME_FIRST = 0x{FRAME_FIRST:X}, FRAME_LAST = 0x{FRAME_LAST:X};\n\n")
        f.write("// A code page, by the name of its tables and the C library's name for\n"
                "// it: the character each byte 0x80-0xFF stands for, NO_CHARACTER where\n"
                "// it stands for none.\n")
        f.write(f"constexpr unsigned short NO_CHARACTER = 0x{NO_CHARACTER:X};\n\n")
        f.write("struct CodePage {\n    const char *name, *library;\n    unsigned short character[128];\n};\n\n")
        f.write("inline constexpr CodePage CODE_PAGES[] = {\n")
        for name, library_name, characters, _ in pages:
            rows = [", ".join(f"0x{c:04X}" for c in characters[i:i + 8]) for i in range(0, 128, 8)]
            f.write(f'    {{"{name}", "{library_name}",\n     {{' + ",\n      ".join(rows) + "}},\n")
        f.write("};\n\n")
        f.write("// The code pages' other names: the C library's for its converters,\n"
                "// Python's codecs' and their aliases, and the labels of browsers and\n"
                "// the IANA registry (compared with ASCII case ignored, - and _ left\n"
                "// out: charset_name_is in code_page_names.h).\n"
                "// The page is an index of the above.\n")
        f.write("struct CodePageName {\n    const char *name;\n    int page;\n};\n\n")
        f.write("inline constexpr CodePageName CODE_PAGE_NAMES[] = {\n")
        for index, (_, _, _, others) in enumerate(pages):
            for other in others:
                f.write(f'    {{"{other}", {index}}},\n')
        f.write("};\n\n")
        f.write("// Code points from first to last, in order.\nstruct CodeRange {\n    unsigned first, last;\n};\n\n")
        write_ranges(f, "UNICODE_WORD", ranges(is_word), "Letters and numbers (L, N)")
        write_ranges(f, "UNICODE_MARK", ranges(is_mark), "Combining marks (M)")
        write_ranges(f, "UNICODE_ZERO_WIDTH", ranges(lambda cp: width(cp) == 0),
                     "The characters that take no column")
        write_ranges(f, "UNICODE_WIDE", ranges(lambda cp: width(cp) == 2), "The characters that take two columns")
        f.write("#endif\n")


if __name__ == "__main__":
    main()
