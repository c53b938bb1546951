#!/usr/bin/env python3
"""The chains of mojibake tables of docs/mojibake.md, run as written through the
built seqconv, on samples of translated prose the tables were not made
from (the catalogues bench/guess_accuracy.py holds apart) in 13
languages: each sample damaged once and twice through each page (by
Python's codecs, a byte a page leaves undefined read as the C1 control of
its number) must come back exact at least as often as the floors say,
once damaged by one run of the chain and twice damaged by two; no clean
sample may change. Clean text of other kinds passes too: random frames,
tables and screens of box drawing (single, double and mixed lines, with
words of every script in their cells) come out as they went in, and no
output holds a mark of the Private Use Area that its input did not, over
every pair of characters of Latin-1, Latin Extended-A, the punctuation of
prose, box drawing, Cyrillic and Greek, alone on a line and inside one;
and none changes but a pair that is itself the damaged form of a
character, as "Ã©" (no table can tell it from damage: how many is
printed).
Prints each page's shares and the characters that came back wrong.

usage: check_mojibake_repair.py SEQCONV SOURCE_DIR
"""
import collections
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

LANGUAGES = "de fr es pt it pl cs hu tr ru uk bg el".split()
SCRIPT_OF = {"ru": "Cyrillic", "uk": "Cyrillic", "bg": "Cyrillic", "el": "Greek"}
FOLDERS = {"pt": "pt pt_BR", "fr": "fr fr_CA"}
SAMPLES = 40  # a language
CODECS = {"cp1252": "cp1252", "iso-8859-1": "latin-1", "cp437": "cp437", "cp850": "cp850", "koi8-r": "koi8-r",
          "mac-roman": "mac-roman"}
ONCE, TWICE = 97.0, 90.0   # floors, percent exact


def held_samples(src):
    sys.path.insert(0, os.path.join(src, "bench"))
    import guess_accuracy  # noqa: E402  the catalogues held apart
    rng = random.Random(3)
    samples = []
    for language in LANGUAGES:
        texts = []
        for folder in FOLDERS.get(language, language).split():
            for name in guess_accuracy.HELD_APART:
                path = os.path.join(guess_accuracy.pairs.LOCALE, folder, "LC_MESSAGES", name)
                if os.path.exists(path):
                    texts.extend(guess_accuracy.pairs.catalogue_texts(path))
        lines = set()
        for text in texts:
            for line in unicodedata.normalize("NFC", text).split("\n"):
                line = re.sub(r"[\x00-\x1f\x7f]", " ", line).strip()
                if 20 <= len(line) <= 200 and any(ord(c) >= 0x80 for c in line):
                    lines.add(line)
        lines = sorted(lines)
        rng.shuffle(lines)
        if len(lines) < SAMPLES:
            sys.exit(f"check_mojibake_repair.py: only {len(lines)} samples of {language} prose "
                     f"(are the translations installed?)")
        samples.extend((language, line) for line in lines[:SAMPLES])
    return samples


def damaged(text, codec):
    out = []
    for b in text.encode("utf-8"):
        try:
            out.append(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            out.append(chr(b))
    return "".join(out)


def readme_chains(src):
    """The document's chain line of each page."""
    chains = {}
    pages = "|".join(re.escape(page) for page in CODECS)
    for line in open(os.path.join(src, "docs", "mojibake.md"), encoding="utf-8"):
        m = re.match(r"SEQCONVTAB=\$d/mojibake-(" + pages + r")-[a-z0-9-]+\.tab seqconv <damaged\.txt ", line)
        if m:
            chains[m.group(1)] = line.strip()
    return chains


# Clean text of other kinds.
SINGLE = dict(h="\u2500", v="\u2502", tl="\u250c", tr="\u2510", bl="\u2514", br="\u2518", lt="\u251c",
              rt="\u2524", tt="\u252c", bt="\u2534", x="\u253c")
DOUBLE = dict(h="\u2550", v="\u2551", tl="\u2554", tr="\u2557", bl="\u255a", br="\u255d", lt="\u2560",
              rt="\u2563", tt="\u2566", bt="\u2569", x="\u256c")
# Double lines across, single down, and the other way round.
ACROSS = dict(h="\u2550", v="\u2502", tl="\u2552", tr="\u2555", bl="\u2558", br="\u255b", lt="\u255e",
              rt="\u2561", tt="\u2564", bt="\u2567", x="\u256a")
DOWN = dict(h="\u2500", v="\u2551", tl="\u2553", tr="\u2556", bl="\u2559", br="\u255c", lt="\u255f",
            rt="\u2562", tt="\u2565", bt="\u2568", x="\u256b")
WORDS = ["Name", "Müller", "Café", "Ærø", "Łódź", "Straße", "Привет", "Київ", "Ελλάδα", "€5", "1½", "°C", "«oui»",
         "—", "…", "ёж", "Ωμέγα", "façade", "ñandú", "Škoda"]
SHADES = "\u2591\u2592\u2593\u2588\u2580\u2584\u258c\u2590\u25a0"


def random_table(rng, touching):
    """A table in a frame, its cells some words or none, as screens have
    them: a space between a cell's words and its lines, or (touching) the
    words cut to fill their cells."""
    s = rng.choice([SINGLE, DOUBLE, ACROSS, DOWN])
    widths = [rng.randrange(1, 10) for _ in range(rng.randrange(1, 5))]

    def rule(left, middle, right):
        return left + middle.join(s["h"] * w for w in widths) + right

    rows = [rule(s["tl"], s["tt"], s["tr"])]
    for r in range(rng.randrange(1, 4)):
        if r:
            rows.append(rule(s["lt"], s["x"], s["rt"]))
        cells = []
        for w in widths:
            word = rng.choice(WORDS) if rng.random() < 0.7 else ""
            cells.append(word[:w].ljust(w) if touching else (" " + word[:w - 2] + " ").ljust(w)[:w])
        rows.append(s["v"] + s["v"].join(cells) + s["v"])
    rows.append(rule(s["bl"], s["bt"], s["br"]))
    if rng.random() < 0.3:
        rows.append("".join(rng.choice(SHADES) * rng.randrange(1, 6) for _ in range(rng.randrange(1, 6))))
    return "\n".join(rows)


def clean_pairs():
    """Every pair of the characters of the ranges, a line each."""
    chars = [chr(c) for c in range(0xA0, 0x180)] + list("\u2013\u2014\u2018\u2019\u201a\u201c\u201d"
                                                        "\u201e\u2020\u2021\u2022\u2026\u2030\u2039\u203a\u20ac\u2122")
    chars += [chr(c) for c in range(0x2500, 0x25A0)] + [chr(c) for c in range(0x400, 0x460)]
    chars += [chr(c) for c in range(0x384, 0x3CF) if unicodedata.category(chr(c))[0] in "LS"]
    return [a + b for a in chars for b in chars]


def page_bytes(page, src):
    """Each character's byte through the page, by the C library's reading
    and by Python's (the tables take both), and the C1 controls their own."""
    library = python = None
    for line in open(os.path.join(src, "examples", "tables", "charsets")):
        if not line.startswith("#") and line.split() and line.split()[0] == page:
            _, library, python = line.split()
    back = {chr(b): b for b in range(0x80, 0xA0)}
    for b in range(0x80, 0x100):
        got = subprocess.run(["iconv", "-f", library, "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        if got.returncode == 0 and got.stdout:
            back[got.stdout.decode("utf-8")] = b
        try:
            back[bytes([b]).decode(python)] = b
        except UnicodeDecodeError:
            pass
    return back


def damaged_form(text, back):
    """Whether the text is UTF-8 read through the page: its characters'
    bytes there decode as UTF-8 with a character other than ASCII."""
    try:
        raw = bytes(ord(c) if ord(c) < 0x80 else back[c] for c in text)
        return any(ord(c) >= 0x80 for c in raw.decode("utf-8"))
    except (KeyError, UnicodeDecodeError):
        return False


def private_use(text):
    return {c for c in text if 0xE000 <= ord(c) <= 0xF8FF}


def run_chain(chain, seqconv, src, text, tmp):
    with open(os.path.join(tmp, "damaged.txt"), "wb") as f:
        f.write(text.encode("utf-8"))
    env = dict(os.environ, PATH=os.path.dirname(seqconv) + os.pathsep + os.environ["PATH"])
    subprocess.run(["sh", "-c", "d=$1; " + chain, "sh", os.path.join(src, "examples", "tables")], cwd=tmp,
                   env=env, check=True)
    with open(os.path.join(tmp, "repaired.txt"), "rb") as f:
        return f.read().decode("utf-8", errors="replace").replace("\r\n", "\n")


def main():
    seqconv, src = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    samples = held_samples(src)
    chains = readme_chains(src)
    failed = []
    missing = set(CODECS) - set(chains)
    if missing:
        failed.append("docs/mojibake.md has no chain line for " + ", ".join(sorted(missing)))
    # The order seqconv-guess names is the tables' maker's, and the document's.
    for line in open(os.path.join(src, "examples", "tables", "mojibake-chains")):
        if line.startswith("#") or not line.split():
            continue
        page, *kinds = line.split()
        written = re.findall(r"mojibake-" + re.escape(page) + r"-([a-z0-9-]+)\.tab", chains.get(page, ""))
        if written != kinds:
            failed.append(f"{page}: docs/mojibake.md's chain is {written}, mojibake-chains says {kinds}")
    clean = "\n".join(s for _, s in samples) + "\n"
    with tempfile.TemporaryDirectory() as tmp:
        for page in sorted(chains):
            chain = chains[page]
            if run_chain(chain, seqconv, src, clean, tmp) != clean:
                failed.append(f"{page}: the chain changes clean text")
            rng = random.Random(8)
            for touching in (False, True):
                tables = [random_table(rng, touching) for _ in range(500)]
                out = run_chain(chain, seqconv, src, "\n\n".join(tables) + "\n", tmp).split("\n\n")
                changed = [t for t, got in zip(tables, out) if t != got.rstrip("\n")]
                if touching:
                    print(f"{page:<11} frames  {len(changed)} of {len(tables)} tables whose words touch their "
                          "lines changed")
                elif changed:
                    failed.append(f"{page}: the chain changes {len(changed)} of {len(tables)} frames of box "
                                  f"drawing, such as {changed[0]!r}")
            pairs = clean_pairs()
            back = page_bytes(page, src)
            for how, text in (("alone", "\n".join(pairs)), ("inside a line", "\n".join(f"a {p} b" for p in pairs))):
                out = run_chain(chain, seqconv, src, text + "\n", tmp)
                marks = private_use(out) - private_use(text)
                if marks:
                    failed.append(f"{page}: marks of the Private Use Area left in clean pairs ({how}): "
                                  + " ".join(f"U+{ord(c):04X}" for c in sorted(marks)[:8]))
                got = out.split("\n")
                lines = text.split("\n")
                changed = [(a, b) for a, b in zip(lines, got) if a != b]
                # A pair that is itself the damaged form of a character is
                # put right: no table can tell it from damage. No other.
                no_damage = [(a, b) for a, b in changed if not damaged_form(a if how == "alone" else a[2:-2], back)]
                if no_damage:
                    failed.append(f"{page}: the chain changes {len(no_damage)} pairs of characters ({how}) that are "
                                  "no damaged form, such as " + ", ".join(f"{a!r} to {b!r}" for a, b in no_damage[:4]))
                if how == "alone":
                    print(f"{page:<11} clean   {len(changed)} of {len(pairs)} pairs of characters changed, each "
                          "the damaged form of a character")
            once = "\n".join(damaged(s, CODECS[page]) for _, s in samples) + "\n"
            fixed = run_chain(chain, seqconv, src, once, tmp)
            twice = "\n".join(damaged(damaged(s, CODECS[page]), CODECS[page]) for _, s in samples) + "\n"
            results = {"once": fixed,
                       "twice": run_chain(chain, seqconv, src, run_chain(chain, seqconv, src, twice, tmp), tmp)}
            for times, out in results.items():
                lines = out.split("\n")[:len(samples)]
                exact = sum(1 for (_, s), got in zip(samples, lines) if s == got)
                share = 100.0 * exact / len(samples)
                wrong = collections.Counter()
                by_language = collections.Counter()
                for (language, s), got in zip(samples, lines):
                    if s != got:
                        by_language[language] += 1
                        wrong.update(c for c in set(s) if ord(c) >= 0x80 and c not in got)
                by_script = collections.Counter()
                for (language, s), got in zip(samples, lines):
                    by_script[SCRIPT_OF.get(language, "Latin"), s == got] += 1
                scripts = ", ".join(f"{script} {by_script[script, True]}/{by_script[script, True] + by_script[script, False]}"
                                    for script in ("Latin", "Cyrillic", "Greek"))
                print(f"{page:<11} {times:<6} {exact:4} of {len(samples)} exact ({share:.1f}%; {scripts})"
                      + (f"; wrong: {dict(by_language)}; characters not put right: "
                         + " ".join(f"{c} U+{ord(c):04X}" for c, _ in wrong.most_common(8)) if wrong else ""))
                floor = ONCE if times == "once" else TWICE
                if share < floor:
                    failed.append(f"{page}: {share:.1f}% exact {times} damaged, under {floor}%")
    for f in failed:
        print("FAILED:", f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
