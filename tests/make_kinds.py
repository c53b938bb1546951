#!/usr/bin/python3
"""A tree of files of every kind seqconv-convert meets: six code pages
(Mac Roman with CR line ends), UTF-8 with and without a byte-order mark,
ASCII, UTF-16 both ways, mojibake with C1 controls, mixed, UTF-8 with a
stray byte, unsure, binary, ANSI art with its SAUCE record; names with
spaces, a quote, a leading - and letters that are not ASCII (no two alike
below their folders). With --loop, a symbolic link that makes a loop.
usage: make_kinds.py ROOT [--loop]"""
import os, sys
root = sys.argv[1]
prose = {"cp437": "Grüße aus München, Ärger über Öl und Süßes.\r\n",
         "cp1252": "L’été à Paris, déjà “très” chaud… ça va.\r\n",
         "koi8-r": "Привет, как дела? Всё хорошо, спасибо.\n",
         "cp1250": "Zażółć gęślą jaźń, łódź płynie.\r\n",
         "cp866": "Съешь же ещё этих мягких булок, да выпей чаю.\r\n",
         "mac-roman": "Les élèves étaient déjà là, où ça?\r"}
files = {}
for i, (page, text) in enumerate(prose.items()):
    files["pages/%s %d.txt" % (page, i)] = (text * 12).encode("mac_roman" if page == "mac-roman" else page)
utf8 = "Grüße, l’été, Привет… ✓\n" * 10
files["utf8/plain.txt"] = utf8.encode()
files["utf8/with bom.txt"] = b"\xef\xbb\xbf" + utf8.encode()
files["utf8/ascii only.txt"] = b"plain ASCII text\r\n" * 5
files["utf16/le bom.txt"] = ("Grüße\r\n" * 8).encode("utf-16")
files["utf16/be.txt"] = ("Grüße aus München\n" * 8).encode("utf-16-be")
files["utf16/le bom cyrillic.txt"] = ("Привет мир\r\n" * 8).encode("utf-16")
files["utf16/be greek.txt"] = ("Γειά σου κόσμε, καλημέρα.\n" * 8).encode("utf-16-be")  # (no BOM, few NULs)
# (Read as CP1252 does, a byte it leaves undefined as its C1 control.)
once = "".join(chr(b) if b in b"\x81\x8d\x8f\x90\x9d" else bytes([b]).decode("cp1252")
               for b in ("Déjà vu, l’été “chaud” à Paris.\n" * 10).encode())
files["mojibake/once.txt"] = once.encode()
files["mixed/mixed.txt"] = "Grüße aus München\n".encode() * 5 + "Ärger über Öl\n".encode("cp1252") * 5
files["stray/almost.txt"] = utf8.encode() + b"caf\xe9\n"
files["unsure/two pages.txt"] = b"\x84\n"
files["binary/data.bin"] = bytes(range(32)) * 8
files["ansi/art.ans"] = "█▓▒░ Grüße ░▒▓█\r\n".encode("cp437") * 6 + b"\x1aSAUCE00" + b"x" * 120
files["names/it's -dash é.txt"] = prose["cp437"].encode("cp437") * 5
files["names/-leading.txt"] = prose["cp1252"].encode("cp1252") * 5
files["names/naïve €uro.txt"] = prose["koi8-r"].encode("koi8-r") * 5
for name, data in files.items():
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
    # (A time Windows can hold: it counts in 100 ns.)
    os.utime(path, ns=(981173106_123456700, 981173106_123456700))
if "--loop" in sys.argv[2:]:
    os.symlink("..", os.path.join(root, "pages", "loop"))
