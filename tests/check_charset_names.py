#!/usr/bin/env python3
"""TXTCLEANCHARSET takes every name seqconv-table takes for a shipped code
page: each name on the page's line of seqconv-table --list, in upper and
lower case and after spaces, cleans a line of every high byte as the
page's own name does; a charset whose tables do not ship is refused, on
one line that lists the names taken.

usage: check_charset_names.py TXTCLEAN SEQCONV_TABLE SOURCE_DIR
"""
import os
import subprocess
import sys


def clean(txtclean, name, data):
    run = subprocess.run([txtclean], input=data, env={"TXTCLEANCHARSET": name}, capture_output=True)
    return run.returncode, run.stdout, run.stderr


def main():
    txtclean, maker, src = sys.argv[1:4]
    pages = []
    for line in open(os.path.join(src, "examples", "tables", "charsets")):
        if not line.startswith("#") and line.split():
            stem, library, _codec = line.split()
            pages.append((stem, library))
    listing = [line.split() for line in
               subprocess.run([maker, "--list"], capture_output=True, check=True).stdout.decode().splitlines()]
    # Every high byte between letters and after a space, so that each
    # byte's class shows in the output.
    data = b"".join(b"ab" + bytes([b]) + b"cd " + bytes([b]) + b"x\n" for b in range(0x80, 0x100))
    failed = []
    taken = set()
    for stem, library in pages:
        line = next((names for names in listing if library in names), None)
        if not line:
            failed.append(f"{stem}: {library} is not on seqconv-table --list")
            continue
        status, want, _ = clean(txtclean, stem, data)
        if status != 0:
            failed.append(f"{stem}: refused")
            continue
        for name in line:
            taken.add(name.upper())
            for spelled in (name, name.lower(), "  " + name):
                status, got, err = clean(txtclean, spelled, data)
                if status != 0 or got != want:
                    failed.append(f"TXTCLEANCHARSET={spelled!r} (for {stem}): status {status}, "
                                  f"{'another output' if status == 0 else err.decode(errors='replace').strip()}")
    stems = ", ".join(stem for stem, _ in pages) + ", utf-8"
    others = [names[0] for names in listing if not taken.intersection(n.upper() for n in names)]
    for name in others[:5]:
        status, got, err = clean(txtclean, name, data)
        lines = err.decode(errors="replace").split("\n")
        if status != 2 or got or len(lines) != 2 or stems not in lines[0]:
            failed.append(f"TXTCLEANCHARSET={name} (no tables ship): status {status}, {err!r}")
    for f in failed[:20]:
        print("FAILED:", f)
    if not failed:
        print(f"TXTCLEANCHARSET takes the {len(taken)} names of the {len(pages)} shipped code pages, "
              f"and refuses {min(len(others), 5)} other charsets with the list")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
