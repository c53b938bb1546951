#!/usr/bin/env python3
"""Every charset that seqconv-table --list names makes both of its tables
(by each of the names on its line alike), and through the built seqconv they convert byte for byte as the C
library's converter does (called here through ctypes): every byte of the
charset to UTF-8, and every character it has back. Nothing that both
sides have is left out.

The bytes LF, CR and 0x1A, which the text stream itself handles, must be
the same character on both sides: the library maps each to itself.

usage: check_listed_charsets.py SEQCONV_TABLE SEQCONV
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value
STREAM_BYTES = b"\n\r\x1a"


def library_convert(to, frm, data):
    """data as one piece through the library's converter, flushed; None
    where it fails or is inexact (as seqconv-table counts it)."""
    cd = libc.iconv_open(to.encode(), frm.encode())
    assert cd != FAILED and cd is not None, (to, frm)
    try:
        src = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(64)
        src_p = ctypes.c_char_p(ctypes.addressof(src))
        out_p = ctypes.c_char_p(ctypes.addressof(out))
        src_left, out_left = ctypes.c_size_t(len(data)), ctypes.c_size_t(64)
        inexact = libc.iconv(cd, ctypes.byref(src_p), ctypes.byref(src_left), ctypes.byref(out_p),
                             ctypes.byref(out_left))
        if inexact == FAILED or inexact != 0:
            return None
        if libc.iconv(cd, None, None, ctypes.byref(out_p), ctypes.byref(out_left)) == FAILED:
            return None
        return out.raw[:64 - out_left.value]
    finally:
        libc.iconv_close(cd)


def seqconv_lines(seqconv, table, words):
    data = b"".join(w + b"\n" for w in words)
    result = subprocess.run([seqconv], input=data, env={"SEQCONVTAB": table}, capture_output=True, check=True)
    lines = result.stdout.split(b"\r\n")
    assert lines[-1] == b"" and len(lines) == len(words) + 1, table
    return lines[:-1]


def check(maker, seqconv, name, tmp):
    problems = []
    tables = {}
    for direction, args in (("from", [name, "UTF-8"]), ("into", ["UTF-8", name])):
        path = os.path.join(tmp, direction + ".tab")
        made = subprocess.run([maker, "-o", path] + args, capture_output=True)
        if made.returncode != 0:
            return ["listed, but %s: %s" % (" ".join(args), made.stderr.decode(errors="replace").strip())]
        tables[direction] = path

    chars = {b: library_convert("UTF-8", name, bytes([b])) for b in range(256)}
    for b in STREAM_BYTES:
        if chars[b] != bytes([b]) or library_convert(name, "UTF-8", bytes([b])) != bytes([b]):
            problems.append("byte 0x%02X is not the same character on both sides" % b)

    ordinary = [b for b in range(256) if b not in STREAM_BYTES]
    got = seqconv_lines(seqconv, tables["from"], [bytes([b]) for b in ordinary])
    for b, out in zip(ordinary, got):
        want = chars[b] if chars[b] is not None else bytes([b])
        if out != want:
            problems.append("to UTF-8: byte 0x%02X gives %s, the library %s" % (b, out.hex(), want.hex()))

    have = [chars[b] for b in ordinary if chars[b] is not None and chars[b] not in (b"\n", b"\r", b"\x1a")]
    got = seqconv_lines(seqconv, tables["into"], have)
    for c, out in zip(have, got):
        want = library_convert(name, "UTF-8", c)
        if out != want:
            problems.append("from UTF-8: %s gives %s, the library %s" %
                            (c.hex(), out.hex(), want.hex() if want is not None else "nothing"))
    return problems


def tables_of(maker, name):
    return [subprocess.run([maker] + args, capture_output=True).stdout
            for args in ([name, "UTF-8"], ["UTF-8", name])]


def main():
    maker, seqconv = sys.argv[1:3]
    listing = subprocess.run([maker, "--list"], capture_output=True, check=True).stdout.decode()
    lines = [line.split() for line in listing.splitlines()]
    names = [line[0] for line in lines]
    failed = 0
    # The list holds at least every page whose tables ship (beside the
    # build's seqconv-table): a list that lost them would check nothing.
    shipped = os.path.join(os.path.dirname(os.path.abspath(maker)), "..", "share", "seqconv")
    pages = sorted(f[: -len("-to-utf8.tab")] for f in os.listdir(shipped) if f.endswith("-to-utf8.tab"))
    plain = lambda name: name.lower().replace("-", "").replace("_", "")
    listed = {plain(n) for line in lines for n in line}
    if not pages:
        print("FAILED: no shipped tables in %s" % shipped)
        failed = 1
    for page in pages:
        # (Listed by the C library's name for it, where that is another:
        # mac-roman is MACINTOSH.)
        if plain(page) not in listed and not any(tables_of(maker, l[0]) == tables_of(maker, page) for l in lines):
            print("FAILED: %s, whose tables ship, is not listed" % page)
            failed = 1
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            for problem in check(maker, seqconv, name, tmp)[:5]:
                print("FAILED: %s: %s" % (name, problem))
                failed = 1
    for first, *others in lines:
        want = tables_of(maker, first)
        for other in others:
            if tables_of(maker, other) != want:
                print("FAILED: %s, listed with %s, makes other tables" % (other, first))
                failed = 1
    if not failed:
        print("all %d listed charsets convert every byte and character as the C library does" % len(names))
    return failed


if __name__ == "__main__":
    sys.exit(main())
