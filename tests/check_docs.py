#!/usr/bin/python3
"""The README and docs/ hold true: every link between them leads to a file;
every command of the project a shell block names is one the build makes,
with options its --help lists (the two filters take none), and every
file of the sources a block names is there; and each shell block runs, in
a folder of its own that holds the files the blocks name, with status 0.
A block whose lines begin with "$ " is a transcript: each command runs,
and prints what the lines after it show. A block after the line
<!-- illustrative --> (builds, installs, the tests themselves) is only
checked, not run, and so is the many-hosts block, which tests/many_hosts.sh
runs on test hosts of its own.
usage: check_docs.py SOURCE_DIR BUILD_DIR"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["seqconv-convert", "seqconv-guess", "seqconv-check", "seqconv-table", "seqconv", "txtclean"]
FILTERS = {"seqconv", "txtclean"}
SOURCE_FOLDERS = ("examples/", "tests/", "bench/", "docs/", "man/", "cmake/", "packaging/")
NOT_RUN = ("<!-- illustrative -->", "<!-- many-hosts -->")


def blocks(path):
    """(line number, the marker line before it, its lines) of each shell block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, i = [], 0
    while i < len(lines):
        if lines[i] == "```sh":
            before = next((lines[j] for j in range(i - 1, -1, -1) if lines[j].strip()), "")
            end = lines.index("```", i + 1)
            found.append((i + 1, before, lines[i + 1:end]))
            i = end
        i += 1
    return found


def commands(block):
    """The block's command lines, a line continued by \\ or | joined to the next."""
    out, held = [], ""
    for line in block:
        if line.startswith("$ "):
            line = line[2:]
        elif any(l.startswith("$ ") for l in block):
            continue  # a transcript's output
        held += line
        if held.endswith("\\"):
            held = held[:-1]
        elif not held.rstrip().endswith("|"):
            out.append(held)
            held = ""
    return out + ([held] if held else [])


def options_of(build, program):
    help_text = subprocess.run([os.path.join(build, program, program), "--help"], capture_output=True,
                               text=True).stdout
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", help_text))


def check_line(line, src, build, known, where, failed):
    """The project's commands the line names, with their options, and its source files."""
    text = re.sub(r"\s#\s.*$", "", line)
    for m in re.finditer(r"(?:^|(?<=[\s|;&(=/'\"]))(" + "|".join(map(re.escape, PROGRAMS)) +
                         r")(?=$|[\s|;&)<>'\"])", text):
        program = m.group(1)
        if text[:m.start()].endswith("/") and not re.search(r"(\$prefix|/usr(/local)?)/bin/$", text[:m.start()]):
            continue  # a path of which the name is part, not the command
        if program not in known:
            known[program] = options_of(build, program)
        rest = re.split(r"\s*(?:\|\||&&|[|;)<>]|'|\")", text[m.end():])[0]
        try:
            words = shlex.split(rest)
        except ValueError:
            words = rest.split()
        for word in words:
            if word == "--":
                break
            if not word.startswith("-") or word == "-" or not re.match(r"-", word):
                continue
            if program in FILTERS:
                failed.append(f"{where}: {program} takes no options, the line gives it {word}")
                continue
            name = word.split("=", 1)[0]
            if name not in known[program] and not re.fullmatch(r"-[a-zA-Z]\d+", word):
                failed.append(f"{where}: {program} has no option {name} (its --help lists none)")
    for word in re.findall(r"(?:^|(?<=[\s=<>(]))((?:" + "|".join(map(re.escape, SOURCE_FOLDERS)) + r")[^\s'\")|;]*)",
                           text):
        if any(c in word for c in "*?$"):
            if "$" not in word and not glob.glob(os.path.join(src, word)):
                failed.append(f"{where}: {word} matches no file of the sources")
        elif not os.path.exists(os.path.join(src, word)):
            failed.append(f"{where}: {word} is not in the sources")


def fixtures(folder, src):
    """The files the documents' blocks name, in a folder of a block's own."""
    ex = os.path.join(src, "examples")
    shutil.copytree(ex, os.path.join(folder, "examples"))
    screen = os.path.join(ex, "screen-cp437.txt")
    for name in ("old.txt", "capture.txt", "LETTER.TXT", "big.txt"):
        shutil.copy(screen, os.path.join(folder, name))
    shutil.copy(os.path.join(ex, "sample-utf8.txt"), os.path.join(folder, "in.txt"))
    shutil.copy(os.path.join(ex, "sample-mac-roman.txt"), os.path.join(folder, "mac.txt"))
    shutil.copy(os.path.join(ex, "tables", "cp437-to-utf8.tab"), os.path.join(folder, "t.tab"))
    with open(os.path.join(folder, "damaged.txt"), "wb") as f:
        f.write("Café, naïve, déjà vu\n".encode().decode("cp1252").encode())
    for sub in ("old-files", "docs"):
        os.makedirs(os.path.join(folder, sub, "more"))
    shutil.copy(screen, os.path.join(folder, "old-files", "screen.txt"))
    shutil.copy(os.path.join(ex, "sample-utf8.txt"), os.path.join(folder, "old-files", "more", "notes.txt"))
    with open(os.path.join(folder, "docs", "more", "plain.txt"), "w", encoding="utf-8") as f:
        f.write("plain text, and déjà vu\n")


def run_block(lines, src, bin_dir, where, failed):
    with tempfile.TemporaryDirectory() as folder:
        fixtures(folder, src)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], T="examples/tables", LC_ALL="C.UTF-8")
        if any(l.startswith("$ ") for l in lines):
            # A transcript: each command, then what it prints.
            i = 0
            while i < len(lines):
                command = lines[i][2:]
                j = i + 1
                while j < len(lines) and not lines[j].startswith("$ "):
                    j += 1
                got = subprocess.run(["bash", "-c", command], cwd=folder, env=env, capture_output=True)
                shown = "".join(l + "\n" for l in lines[i + 1:j]).encode()
                printed = (got.stdout + got.stderr).replace(b"\r\n", b"\n")
                if printed != shown:
                    failed.append(f"{where}: `{command}` prints\n{printed.decode(errors='replace')}"
                                  f"where the document shows\n{shown.decode()}")
                i = j
            return
        got = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", "\n".join(lines)], cwd=folder, env=env,
                             capture_output=True, timeout=300)
        if got.returncode != 0:
            failed.append(f"{where}: the block ends with status {got.returncode}: "
                          f"{got.stderr.decode(errors='replace').strip()}")


def main():
    src, build = sys.argv[1], sys.argv[2]
    documents = [os.path.join(src, "README.md")] + sorted(glob.glob(os.path.join(src, "docs", "*.md")))
    failed, known, ran, checked = [], {}, 0, 0
    with tempfile.TemporaryDirectory() as bin_dir:
        for program in PROGRAMS:
            os.symlink(os.path.abspath(os.path.join(build, program, program)), os.path.join(bin_dir, program))
        for path in documents:
            name = os.path.relpath(path, src)
            text = open(path, encoding="utf-8").read()
            for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
                if not re.match(r"[a-z]+:", target) and not os.path.exists(os.path.join(os.path.dirname(path), target)):
                    failed.append(f"{name}: the link to {target} leads to no file")
            for number, marker, lines in blocks(path):
                where = f"{name}:{number}"
                for line in commands(lines):
                    check_line(line, src, build, known, where, failed)
                checked += 1
                if marker.strip() not in NOT_RUN:
                    run_block(lines, src, bin_dir, where, failed)
                    ran += 1
    for f in failed:
        print("FAILED: " + f)
    if not failed:
        print(f"ok: {checked} shell blocks in {len(documents)} documents hold true; {ran} of them run as written")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
