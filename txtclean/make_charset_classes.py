#!/usr/bin/env python3
"""Writes txtclean/charset_classes.h: which bytes 0x80-0xFF are letters or
digits in each code page whose tables ship (examples/tables/charsets),
from the C library's converter (through ctypes: the byte to a code point)
and its character classes in the C.UTF-8 locale (iswalnum); and, for
UTF-8, the code point ranges of Unicode's letters and numbers (general
category L or N) and of its combining marks (M), from Python's
unicodedata.

usage: make_charset_classes.py [OUTPUT]   (default: charset_classes.h beside it)
"""
import ctypes
import ctypes.util
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
CHARSETS = os.path.join(HERE, "..", "examples", "tables", "charsets")

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
libc.setlocale.restype = ctypes.c_char_p
libc.setlocale.argtypes = [ctypes.c_int, ctypes.c_char_p]
libc.iswalnum.argtypes = [ctypes.c_uint]
FAILED = ctypes.c_size_t(-1).value
LC_CTYPE = 0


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


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "charset_classes.h")
    if libc.setlocale(LC_CTYPE, b"C.UTF-8") is None:
        sys.exit("make_charset_classes.py: the C library has no C.UTF-8 locale")
    pages = []
    with open(CHARSETS) as f:
        for line in f:
            if line.startswith("#") or not line.split():
                continue
            name, library_name, _codec = line.split()
            bits = [0] * 16
            for b in range(0x80, 0x100):
                cp = code_point(library_name, b)
                if cp is not None and libc.iswalnum(cp):
                    bits[(b - 0x80) // 8] |= 1 << (b % 8)
            pages.append((name, bits))
    category = lambda cp: unicodedata.category(chr(cp))
    words = ranges(lambda cp: category(cp)[0] in "LN")
    marks = ranges(lambda cp: category(cp)[0] == "M")
    with open(out, "w") as f:
        f.write("// Made by txtclean/make_charset_classes.py: the letters and digits of the\n"
                "// shipped code pages by the C library's converters and its C.UTF-8\n"
                "// classes, and Unicode's letters, numbers and combining marks by\n"
                f"// Python's unicodedata (Unicode {unicodedata.unidata_version}). Do not edit: run it again.\n")
        f.write("#ifndef TXTCLEAN_CHARSET_CLASSES_H\n#define TXTCLEAN_CHARSET_CLASSES_H\n\n")
        f.write("// A code page, by the name of its tables, and its letters and digits\n"
                "// among the bytes 0x80-0xFF: bit b % 8 of letter[(b - 0x80) / 8].\n")
        f.write("struct CodePageLetters {\n    const char *name;\n    unsigned char letter[16];\n};\n\n")
        f.write("inline constexpr CodePageLetters CODE_PAGE_LETTERS[] = {\n")
        for name, bits in pages:
            f.write(f'    {{"{name}", {{{", ".join(f"0x{b:02X}" for b in bits)}}}}},\n')
        f.write("};\n\n")
        f.write("// Code points from first to last, in order.\nstruct CodeRange {\n    unsigned first, last;\n};\n\n")
        for label, runs, what in (("UNICODE_WORD", words, "letters and numbers (L, N)"),
                                  ("UNICODE_MARK", marks, "combining marks (M)")):
            f.write(f"// Unicode's {what} from U+0080 on.\ninline constexpr CodeRange {label}[] = {{\n")
            for i in range(0, len(runs), 4):
                f.write("    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in runs[i:i + 4]) + "\n")
            f.write("};\n\n")
        f.write("#endif\n")


if __name__ == "__main__":
    main()
