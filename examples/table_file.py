"""Writes a table file as seqconv loads it: one pair a line, replacement
first, sorted by pattern, at most 255 records, each word 1 to 7 bytes
and none holding white space, NUL or 0x1A, and no final line break (which
would load an empty record). Shared by the scripts that make tables."""
import os

UNSTORABLE = b"\0\t\n\v\f\r\x1a "
WORD_MAX = 7
TABLE_MAX = 255


def write_table(folder, name, pairs):
    pairs = sorted(pairs, key=lambda pair: pair[1])
    assert 0 < len(pairs) <= TABLE_MAX, (name, len(pairs))
    assert len({pattern for _, pattern in pairs}) == len(pairs), name
    for pair in pairs:
        for word in pair:
            assert 0 < len(word) <= WORD_MAX, (name, word)
            assert not any(b in UNSTORABLE for b in word), (name, word)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"\n".join(replacement + b" " + pattern for replacement, pattern in pairs))
