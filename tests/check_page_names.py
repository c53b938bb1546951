#!/usr/bin/env python3
"""Every name of a shipped code page is taken alike by every command that
takes a page's name: the tables' stems (the names seqconv-guess prints),
the C library's names, the names Python's codecs know the page's codec by
and the labels browsers use, in any case and with - and _ swapped. Each
must make the table seqconv-table makes for the stem, and clean as
TXTCLEANCHARSET=STEM does; a name of no page is refused by both.

usage: check_page_names.py SEQCONV_TABLE TXTCLEAN SOURCE_DIR
"""
import codecs
import encodings.aliases
import os
import subprocess
import sys

# Names users type, and the page each must be.
TYPED = {"latin-1": "iso-8859-1", "latin1": "iso-8859-1", "l1": "iso-8859-1", "LATIN_1": "iso-8859-1",
         "mac_roman": "mac-roman", "macintosh": "mac-roman", "x-mac-roman": "mac-roman",
         "windows-1252": "cp1252", "Windows_1251": "cp1251", "ibm437": "cp437", "437": "cp437",
         "ibm866": "cp866", "koi8r": "koi8-r", "iso_8859-15": "iso-8859-15", "cp-1250": "cp1250"}
# Every high byte between letters and after a space, so that each byte's
# class shows in the output.
LINE = b"".join(b"ab" + bytes([b]) + b"cd " + bytes([b]) + b"x\n" for b in range(0x80, 0x100))


def table(maker, name):
    run = subprocess.run([maker, name, "UTF-8"], capture_output=True)
    return run.returncode, run.stdout


def cleaned(txtclean, name):
    run = subprocess.run([txtclean], input=LINE, env={"TXTCLEANCHARSET": name}, capture_output=True)
    return run.returncode, run.stdout


def python_names(codec):
    """The codec's own name and every alias Python takes for it, each
    looked up itself (not by the list the programs hold)."""
    target = codecs.lookup(codec).name

    def looked_up(name):
        try:
            return codecs.lookup(name).name
        except LookupError:
            return None
    return {target} | {alias for alias in encodings.aliases.aliases if looked_up(alias) == target}


def main():
    maker, txtclean, src = sys.argv[1:4]
    pages = [line.split() for line in open(os.path.join(src, "examples", "tables", "charsets"))
             if line.split() and not line.startswith("#")]
    names = {stem: {stem, library} | python_names(codec) for stem, library, codec in pages}
    for name, stem in TYPED.items():
        names[stem].add(name)
    failed, tried = [], 0
    for stem, _library, _codec in pages:
        want_table, want_clean = table(maker, stem), cleaned(txtclean, stem)
        if want_table[0] != 0 or not want_table[1] or want_clean[0] != 0:
            failed.append(f"{stem}: its own name is refused")
            continue
        for name in sorted(names[stem]):
            for spelled in {name, name.upper(), name.lower(), name.replace("-", "_"), name.replace("_", "-")}:
                tried += 1
                if table(maker, spelled) != want_table:
                    failed.append(f"{stem}: seqconv-table {spelled} UTF-8 makes another table, or none")
                if cleaned(txtclean, spelled) != want_clean:
                    failed.append(f"{stem}: TXTCLEANCHARSET={spelled} cleans otherwise")
    for name in ["latin-2x", "mac-romanx", "cp-437-x"]:
        if table(maker, name)[0] == 0 or cleaned(txtclean, name)[0] == 0:
            failed.append(f"{name}, the name of no page, is taken")
    for f in failed[:40]:
        print("FAILED:", f)
    if not failed:
        print(f"{tried} spellings of the names of {len(pages)} pages, each taken by seqconv-table and txtclean alike")
    return 1 if failed or tried == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
