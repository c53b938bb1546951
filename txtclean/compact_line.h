// Packing a line's chosen bytes together: the UTF-8 cleaner's output,
// made from a bit a byte. A byte by byte loop, and an SSSE3 form that
// packs 8 bytes with one byte shuffle from a table (the routine
// "txtclean's packing").
#ifndef TXTCLEAN_COMPACT_LINE_H
#define TXTCLEAN_COMPACT_LINE_H

#include "mark_group.h"

// Writes to q, in order, each byte i of line[0, limit) whose bit is set
// in keep: line[i] where its bit in kept is set too, else a space.
// Returns one past the last byte written. keep has no bit from limit on.
// Reads up to 15 bytes past limit and writes up to COMPACT_WRITE bytes
// past what it returns.
constexpr std::size_t COMPACT_WRITE = 16;
unsigned char *compact_line(const unsigned char *line, std::size_t limit, const Mask *keep, const Mask *kept,
                            unsigned char *q);

#endif
