#!/bin/sh
# Measures the test net by breaking the code on purpose: each mutation
# below is applied to a copy of the sources, which is built and tested;
# a mutation that no test notices survives, and names the test to write.
# Prints "killed" or "SURVIVED" per mutation, then "N of M killed"; exits
# 1 if any survives, 2 if a mutation no longer applies (the code it
# breaks has changed: rewrite it). Takes some minutes: run it after
# changing a kernel or the tests of one, not in tests/run-all.sh.
# usage: tests/mutants.sh [BUILD_DIR]   (default: a temporary folder)
# Mutations run side by side, each worker with a copy of the sources and a
# build of its own (MUTANTS_WORKERS, default a third of the processors);
# the last line gives the time taken.
# While working on a few files: MUTANTS_ONLY=PATH[,PATH...] takes only the
# mutations of files whose paths start so, and MUTANTS_TESTS=REGEX runs
# only the tests whose names match it (ctest -R): a mutation then killed
# is killed, one that survives may be killed by a test left out.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM  # the clean-up above, on a signal too
chmod 755 "$work"  # (the tests that run the programs as user nobody need to reach them)
build=${1:-$work/build}

# The copy: the files git knows of and any not yet added, as they are now.
mkdir "$work/src"
(cd "$src" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$work/src") ||
    { echo "mutants.sh: cannot copy the sources"; exit 2; }

# A slow test that a mutation makes hang is stopped after 150 s: these
# Release builds take at most a minute for any, where a build with the
# sanitizers is given 15 minutes.
cmake -S "$work/src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFILTERS_SLOW_TEST_TIMEOUT=150 >/dev/null
cmake --build "$build" >/dev/null
ctest --test-dir "$build" -j "$(nproc)" >/dev/null || { echo "mutants.sh: the tests fail without any mutation"; exit 2; }

# A test that a mutation makes hang is stopped at its own time limit
# (tests/CMakeLists.txt), and the mutation counts as caught.
# Each mutation: a line "@ FILE: what it breaks", a line "- TEXT" that
# occurs exactly once in FILE, a line "+ TEXT" to put in its place (\n in
# either stands for a line break).
cat >"$work/mutations" <<'EOF'
@ seqconv/run_stops.h: the SSE2 runs, of 16 and 64, never look for their 4th low stop
- for (int k = 0; k < RUN_STOPS_MAX; ++k)\n            stops = _mm_or_si128
+ for (int k = 0; k < RUN_STOPS_MAX - 1; ++k)\n            stops = _mm_or_si128
@ seqconv/plan.cpp: the run stops leave out byte 0 (NUL opens a sequence with an empty last record)
- for (unsigned b = 0; b < 256; ++b) {\n        const unsigned char c = static_cast<unsigned char>(b);\n        const StepDecision *d
+ for (unsigned b = 1; b < 256; ++b) {\n        const unsigned char c = static_cast<unsigned char>(b);\n        const StepDecision *d
@ seqconv/kernel_lanes.cpp: a lane ends one byte early, at its lane break instead of after it
- return std::min(n, end + 1);
+ return std::min(n, end);
@ seqconv/kernel_lanes.cpp: a guessed lane is not corrected
- } else if (l.guessed && row_before != l.first_row) {
+ } else if (false && l.guessed && row_before != l.first_row) {
@ seqconv/kernel_lanes.cpp: a guessed lane that never meets the true run keeps the guessed state
- l.row = static_cast<unsigned>(row);\n        return q;
+ return q;
@ seqconv/kernel_runs.cpp: a run goes on after a sequence that ran past its block
- if (p >= block_end)\n                break;
+ if (false)\n                break;
@ seqconv/plan.cpp: the lane breaks ignore pattern byte 1
- for (int k = 1; k < FIELD_SIZE; ++k)
+ for (int k = 2; k < FIELD_SIZE; ++k)
@ txtclean/clean_line_fast.cpp: lines of 252 bytes are taken as short (a gap over 250 would keep its spaces)
- if (end <= static_cast<std::size_t>(RESERVOIR_SPACES)) {
+ if (end <= static_cast<std::size_t>(RESERVOIR_SPACES) + 2) {
@ seqconv/kernel_steps.cpp: the plain kernel never fills a row
- step_filling_row(&plan->cache, *p, out, row);
+ step(&plan->cache, *p, out, row);
@ seqconv/run_stops.h: the portable runs never take a block's last byte as a stop
- for (std::size_t k = 0; k < RUN_BLOCK; ++k)
+ for (std::size_t k = 0; k + 1 < RUN_BLOCK; ++k)
@ seqconv/kernel_lanes.cpp: guessed lanes start in state 0 without being marked as guessed
- *guess_next = split == SPLIT_GUESSED;\n    if (*guess_next)
+ *guess_next = false;\n    if (split == SPLIT_GUESSED)
@ seqconv/kernel_lanes.cpp: lanes are cut at bytes that are not lane breaks
- while (end < search_end && !plan->lane_break[p[end]])
+ while (end < search_end && plan->lane_break[p[end]])
@ seqconv/kernel_lanes.cpp: the fourth lane walks the third lane's bytes
- step(k, p[at3], q3, row3);
+ step(k, p[at2], q3, row3);
@ seqconv/kernel_lanes.cpp: a corrected lane appends its guessed output from the start
- std::memcpy(q, l.out + guessed_made, made - guessed_made);
+ std::memcpy(q, l.out, made - guessed_made);
@ seqconv/convert.cpp: the dispatcher takes the SSE2 runs where the table has too many low stops
- if (!plan->sse2_runs_allowed)\n        return convert_chosen_plainly
+ if (false)\n        return convert_chosen_plainly
@ seqconv/kernel_runs.cpp: the wide runs take the stop a sequence ended on again
- stops &= ~0ull << (p - block);
+ stops &= ~0ull << (p - block - 1);
@ seqconv/kernel_runs.cpp: the wide runs' copies by 16 leave out their last piece
-     for (; p < to; p += RUN_BLOCK, q += RUN_BLOCK)
+     for (; p + RUN_BLOCK < to; p += RUN_BLOCK, q += RUN_BLOCK)
@ seqconv/kernel_runs.cpp: the runs copy a whole block where fewer bytes are left to read
- if (static_cast<std::size_t>(end - p) >= WIDTH)\n                std::memcpy(q, p, WIDTH);
+ if (static_cast<std::size_t>(end - p) >= 8)\n                std::memcpy(q, p, WIDTH);
@ seqconv/kernel_runs.cpp: the wide runs' block ends a byte short in the output
- q += block_end - p;
+ q += block_end - p - 1;
@ seqconv/kernel_runs.cpp: a run block is taken from one byte too far
- const unsigned char *const block = p, *const block_end = p + WIDTH;
+ const unsigned char *const block = p + (p + WIDTH < end), *const block_end = p + WIDTH;
@ textstream/textstream.h: the output rule puts its CR before a CR instead of an LF
- if (c == TEXT_LF)\n        *q++ = TEXT_CR;
+ if (c == TEXT_CR)\n        *q++ = TEXT_CR;
@ seqconv/match.cpp: a sequence may hold its 7th byte
- if (last < 0 || k == HELD_MAX) {
+ if (last < 0 || k == HELD_MAX + 1) {
@ seqconv-check/input_check.cpp: the passed-over bytes are taken to end in state 0
- if (watch)\n                        row = row_after(plan, p, i, j);
+ if (false)\n                        row = row_after(plan, p, i, j);
@ seqconv-check/input_check.cpp: the walk before a high byte leaves out the byte after the last lane break
- while (from > i && !plan->lane_break[p[from - 1]])\n        --from;
+ while (from > i && !plan->lane_break[p[from - 1]])\n        --from;\n    from += from < j;
@ seqconv-check/input_check.cpp: the search for a high byte misses one in the last byte of a word
- if (to_high && (word & HIGH))
+ if (to_high && (word & (HIGH >> 8)))
@ seqconv-check/input_check.cpp: a high byte that goes out as it came is passed over
- passable_high[b] = next_row_of(d->count_and_next) == row0 && !as_came &&
+ passable_high[b] = next_row_of(d->count_and_next) == row0 && (as_came || !as_came) &&
@ seqconv-check/input_check.cpp: LFs passed over are not counted
- check.line += run.lfs;
+ check.line += run.lfs > 0;
@ seqconv-check/input_check.cpp: a character passed over adds its continuation bytes' columns
- check.continuations += length - 1;
+ check.continuations += length;
@ seqconv-check/input_check.cpp: a character that goes out as it came is passed over as converted
- return 0;  // the held bytes and the last, as they came
+ return length;  // the held bytes and the last, as they came
@ seqconv/run_stops.h: the SSE2 map and pairs copy a block whose only stop is its last byte
- if (stops.bits(p) == 0) {
+ if ((stops.bits(p) & 0x7FFF) == 0) {
@ seqconv/kernel_map.cpp: the SSE2 map leaves out the bytes after the last whole block
- q = mapped(row0, *p, q);\n    *qp = q;\n    return 0;\n}\n#endif
+ *qp = q;\n    return 0;\n}\n#endif
@ seqconv/plan.cpp: a table where NUL opens a sequence is taken to have none
- for (unsigned b = 0; b < 256; ++b)\n        plan->no_sequences
+ for (unsigned b = 1; b < 256; ++b)\n        plan->no_sequences
@ txtclean/buffer_marks.h: a line's marks are shifted from the wrong bit of the next word
- m[w] >> shift | m[w + 1] << (64 - shift)
+ m[w] >> shift | m[w + 1] << (63 - shift)
@ txtclean/buffer_marks.h: a line feed past the 254th byte ends the line
- if (e <= cap && e <= n)
+ if (e <= cap + 1 && e <= n)
@ txtclean/clean_stream.cpp: the line that runs past a buffer is dropped
- clean_read_line(line, m, out);
+ (void)m;
@ txtclean/mark_group.h: the last 16 bytes of a line keep their delimiters
- for (std::size_t k = 0; k < n; k += 16) {
+ for (std::size_t k = 0; k + 16 < n; k += 16) {
@ txtclean/mark_buffer.cpp: the AVX2 marks leave '-' out of the word bytes
- _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'))
+ _mm256_cmpeq_epi8(v, _mm256_set1_epi8('+'))
@ textstream/byte_masks.h: the SSE2 compare to a byte takes the bytes above it
- return mask([each](__m128i v) { return _mm_cmpeq_epi8(v, each); });
+ return mask([each](__m128i v) { return _mm_cmpgt_epi8(v, each); });
@ textstream/byte_masks.h: the SSE2 high bytes are those with bit 6 set
-         return mask([](__m128i v) { return v; });
+         return mask([](__m128i v) { return _mm_slli_epi16(v, 1); });
@ txtclean/mark_group.h: the SSE2 marks write each register's bytes from the first one
- _mm_andnot_si128(d, b.r[k]));
+ _mm_andnot_si128(d, b.r[0]));
@ txtclean/mark_buffer.cpp: the AVX2 marks take CRs for LFs
- b.equal(0), b.equal(TEXT_LF)};
+ b.equal(0), b.equal(TEXT_CR)};
@ txtclean/mark_buffer.cpp: the AVX2 code-page sets lose the high nibble's third bit
- _mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x07));
+ _mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x03));
@ seqconv-guess/file_counts.cpp: the rest's two-byte lookup reads 0xBF as 0xBE
- back = back_of_two[m][b - 0xC0][in[i + 1] - 0x80];
+ back = back_of_two[m][b - 0xC0][in[i + 1] - 0x80 - (in[i + 1] == 0xBF)];
@ seqconv-guess/file_counts.cpp: the rest's pieces leave a byte out of each 4 KiB
- const std::size_t piece = n - at < PIECE ? n - at : PIECE;
+ const std::size_t piece = n - at < PIECE ? n - at : PIECE - 1;
@ textstream/textstream.cpp: a line's LF window reads its second 64 bytes one byte early
- Sse2Bytes64::load(p + 64).equal(TEXT_LF)
+ Sse2Bytes64::load(p + 63).equal(TEXT_LF)
@ txtclean/stand_in.cpp: the SSE2 spaces are tabs
- return Sse2Bytes64::load(p).equal(' ');
+ return Sse2Bytes64::load(p).equal('\t');
@ seqconv-guess/utf8_check.cpp: a stretch is taken for ASCII unless all its bytes are high
- const bool ascii = _mm256_movemask_epi8(any) == 0;
+ const bool ascii = _mm256_movemask_epi8(any) != -1;
@ textstream/byte_masks.h: the portable masks leave out the last byte
- for (std::size_t k = 0; k < 64; ++k)\n            m |= static_cast<Mask64>(test(p[k])) << k;
+ for (std::size_t k = 0; k < 63; ++k)\n            m |= static_cast<Mask64>(test(p[k])) << k;
@ textstream/byte_masks.h: the SSE2 masks put each register's bits one register too far
- m |= static_cast<Mask64>(bits(test(r[k]))) << (16 * k);
+ m |= static_cast<Mask64>(bits(test(r[k]))) << (16 * k + 16 * (k > 1));
@ textstream/byte_masks.h: the AVX2 high bytes leave out the second 32
- return static_cast<Mask64>(bits(r[0])) | static_cast<Mask64>(bits(r[1])) << 32;
+ return static_cast<Mask64>(bits(r[0]));
@ textstream/byte_masks.h: the AVX2 masks of a test leave out the second 32 bytes
- return static_cast<Mask64>(bits(test(r[0]))) | static_cast<Mask64>(bits(test(r[1]))) << 32;
+ return static_cast<Mask64>(bits(test(r[0])));
@ txtclean/charset.cpp: a code page's letters are not taken out of the delimiters for the token test
- classes_in_use.scan[b] = TOKEN_BYTE;
+ classes_in_use.scan[b] = DELIMITER;
@ txtclean/mark_buffer.cpp: the AVX2 letter lookup takes the high nibble's bit from the wrong place
- const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x07));
+ const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi8(0x07));
@ txtclean/charset.cpp: a code page's letters are left as spaces in the text of a line
- text[i] = line[i];
+ text[i] = ' ';
@ txtclean/stand_in.cpp: a combining mark after a letter is a character of its own
- if (joins_previous(count > 0 && letter_or_digit(as[count - 1]), classes)) {
+ if (joins_previous(count > 0 && letter_or_digit(as[count - 1]), classes) && false) {
@ txtclean/stand_in.cpp: a UTF-8 piece at its last byte is cut inside a character
- if ((more && cut_character(line + i, n - i)) || count == PIECE_CHARACTERS)
+ if (count == PIECE_CHARACTERS)
@ txtclean/stand_in.cpp: the kept runs of a stand-in line copy one character too few
- static_cast<std::size_t>(start[end] - start[o]);
+ static_cast<std::size_t>(start[end - 1] - start[o]);
@ txtclean/stand_in.cpp: the characters after a wide one start where they would if it were one byte
- while (w < stand_in.wides && stand_in.wide[w].index < k)
+ while (w < stand_in.wides && stand_in.wide[w].index < k - 1)
@ txtclean/stand_in.cpp: a line with a letter other than ASCII is taken to stand for itself
- others = others || word;
+ others = others && word;
@ txtclean/stand_in.cpp: a gap of 251 to 252 characters is taken to move nothing
- if (run > static_cast<std::size_t>(RESERVOIR_SPACES))
+ if (run > static_cast<std::size_t>(RESERVOIR_SPACES) + 2)
@ txtclean/stand_in.cpp: a blanked character of no column is a space
- if (own != 1)\n                odd[odds++]
+ if (own > 1)\n                odd[odds++]
@ txtclean/stand_in.cpp: a piece holds 255 characters
- constexpr std::size_t PIECE_CHARACTERS = LINE_READ_MAX;
+ constexpr std::size_t PIECE_CHARACTERS = LINE_READ_MAX + 1;
@ txtclean/clean_stream.cpp: a byte-order mark at the start is cleaned as a delimiter
- if (first && n >= sizeof BYTE_ORDER_MARK
+ if (false && n >= sizeof BYTE_ORDER_MARK
@ txtclean/clean_stream.cpp: a long UTF-8 line in a marked buffer is taken to end where its 1024 bytes do
- taken = clean_utf8_piece(p + s, m, !lf, out);
+ taken = clean_utf8_piece(p + s, m, false, out);
@ txtclean/charset.cpp: a code page's 0xFE and 0xFF standing for symbols are not made delimiters
- } else if (byte_class.scan[b] != DELIMITER) {
+ } else if (false && byte_class.scan[b] != DELIMITER) {
@ txtclean/mark_buffer.cpp: the AVX2 marks leave a code page's 0xFE and 0xFF among the token bytes
- g.delimiter = (g.delimiter & ~letters) | spaced;
+ g.delimiter = g.delimiter & ~letters;
@ txtclean/unicode_classes.cpp: the plane's table leaves out the zero-width characters
- add(t, UNICODE_ZERO_WIDTH, CP_ZERO_WIDTH);
+ (void)CP_ZERO_WIDTH;
@ txtclean/clean_stream.cpp: the bytes a cut leaves from a line gathered across blocks are lost
- if (!every && carried == 0)
+ if (!every)
@ txtclean/mark_buffer.cpp: a frame is taken without looking at its third byte
- &\n                           (b->cont[w] >> 2 | b->cont[w + 1] << 62);
+ ;
@ txtclean/clean_utf8_line.cpp: a combining mark after a letter other than ASCII is a character of its own
- : bit_at(m->word, i - 1));
+ : false);
@ txtclean/clean_utf8_line.cpp: a continuation byte no character claims is not a character
- m->start[w] = (m->start[w] & ~cont[w]) | (cont[w] & ~claimed[w]);
+ m->start[w] = m->start[w] & ~cont[w];
@ txtclean/mark_buffer.cpp: a frame's continuation bytes are characters of their own
- b->start[w] = ~(b->cont[w] & tail);
+ b->start[w] = ~(b->cont[w] & tail & (tail >> 1));
@ txtclean/clean_utf8_line.cpp: a line of up to 128 bytes takes only its first mask word
- return clean_utf8_words<2>(p, at, n, more, b, out, taken);
+ return clean_utf8_words<1>(p, at, n, more, b, out, taken);
@ txtclean/compact_line.cpp: the SSSE3 packing writes a block as it stands when all but its last byte go out
- if (keep16 == 0xFFFF) {
+ if ((keep16 | 0x8000) == 0xFFFF) {
@ txtclean/clean_utf8_line.cpp: a token of one-byte characters counts one more
- std::min(e, w * 64 + 64) - std::max(s, w * 64)
+ std::min(e, w * 64 + 64) - std::max(s, w * 64) + 1
@ txtclean/clean_utf8_line.cpp: a kept last token keeps its line feed
- const std::size_t limit = kept_line_feed ? n - 1 : token_end;
+ const std::size_t limit = kept_line_feed ? n : token_end;
@ txtclean/compact_line.cpp: the SSSE3 packing takes the second 8 bytes from one byte too early
- _mm_set1_epi8(8)));
+ _mm_set1_epi8(7)));
@ txtclean/compact_line.cpp: the byte by byte packing writes a kept token's bytes as spaces
- *q++ = bit_at(kept, i) ? line[i] : ' ';
+ *q++ = bit_at(kept, i) && i % 64 != 63 ? line[i] : ' ';
@ txtclean/mark_buffer.cpp: the AVX2 writing by marks spreads the bits to the wrong bytes
- _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
+ _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
@ txtclean/mark_group.h: the UTF-8 marks as built take bit 5 of each byte for bit 6
- g.cont = g.high & ~b.mask([](__m128i v) { return _mm_slli_epi16(v, 1); });
+ g.cont = g.high & ~b.mask([](__m128i v) { return _mm_slli_epi16(v, 2); });
@ txtclean/clean_stream.cpp: a UTF-8 line of a marked buffer with a byte 0x80-0xFF is cleaned by the default classes
- if (marked_high(&marks, s, e - s)) {
+ if (false && marked_high(&marks, s, e - s)) {
@ txtclean/clean_utf8_line.cpp: lead byte 0xD2 is taken for a two-byte letter whatever follows
- if (!(two_byte_words.row[c[0]] >> (c[1] & 0x3F) & 1))  // seldom
+ if (!(two_byte_words.row[c[0]] >> (c[1] & 0x3F) & 1) && c[0] != 0xD2)  // seldom
@ txtclean/unicode_classes.cpp: the two-byte letters' rows are one lead byte off
- t.row[0xC0 | cp >> 6] |= 1ull << (cp & 0x3F);
+ t.row[0xC1 | cp >> 6] |= 1ull << (cp & 0x3F);
@ txtclean/clean_utf8_line.cpp: a combining mark joins any ASCII word byte ('-' too)
- line[i - 1] < 0x80 ? ascii_letter_or_digit(line[i - 1])
+ line[i - 1] < 0x80 ? byte_class.weight[line[i - 1]] == WORD_BYTE
@ txtclean/clean_utf8_line.cpp: a character of no column is cleaned by the masks as one of one column
- if (display_width(classes) != 1)\n                return false;
+ if (display_width(classes) > 1)\n                return false;
@ seqconv/plan.cpp: DEL (0x7F) is never an SSE2 low stop
- if (!plain && c < 0x80 && low++ < RUN_STOPS_MAX)
+ if (!plain && c < 0x7F && low++ < RUN_STOPS_MAX)
@ seqconv-convert/convert_file.cpp: a file that changes while it is converted is replaced all the same
- if (regular && !sink.in_place && !same_file_state(fd, before)) {
+ if (false) {
@ seqconv-convert/convert_file.cpp: a file that no rename can replace is cut and written in place while it is read
- sink.in_place = job->where == IN_PLACE && output_file.way == OUTPUT_IN_PLACE;
+ sink.in_place = false;
@ seqconv-convert/convert_file.cpp: the CR the kernels write before an LF is kept
- const std::size_t before = static_cast<std::size_t>(lf - 1 - r);
+ const std::size_t before = static_cast<std::size_t>(lf - r);
@ seqconv-convert/convert_file.cpp: the LF after a CR taken out is left out
- w += before;\n        *w++ =
+ w += before;\n        (void)
@ seqconv-convert/convert_file.cpp: the bytes after a block's last LF are left out
- return static_cast<std::size_t>(w - q) + static_cast<std::size_t>(end - r);
+ return static_cast<std::size_t>(w - q);
@ seqconv-convert/convert_file.cpp: the bytes after a 0x1A go through the table
- return;\n    }\n    const unsigned char *at_sub = static_cast<const unsigned char *>(std::memchr(p, 0x1A, n));
+ return;\n    }\n    const unsigned char *at_sub = nullptr;
@ seqconv-convert/convert_file.cpp: a page the guesser is sure of is not looked at for bytes it has no character for
- if (how != KEEP && !(how == PAGE && !any_undefined))
+ if (how != KEEP && how != PAGE)
@ seqconv-convert/convert_file.cpp: a page --from names converts a UTF-8 line too
- return LINES;\n        if (v.sure) {
+ return PAGE;\n        if (v.sure) {
@ seqconv-convert/convert_file.cpp: bytes the page has no character for are converted into bytes no UTF-8 has
- if (undefined[p[i]] && c->undefined++ == 0)
+ if (false && c->undefined++ == 0)
@ seqconv-convert/convert_file.cpp: an unpaired low surrogate is taken for a character
- } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
+ } else if (false) {
@ seqconv-convert/convert_file.cpp: an -o that names the input where it stands cuts it while it is read
- written.st_dev == input.st_dev && written.st_ino == input.st_ino && job->where == TO_FILE) {
+ written.st_dev == input.st_dev && written.st_ino == input.st_ino && false) {
@ seqconv-convert/main.cpp: a path through .. under --out-dir writes outside it
- if (p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0')) {
+ if (false) {
@ seqconv-convert/main.cpp: a folder's symbolic links are followed
- return nftw(operand, visit, 16, FTW_PHYS | FTW_ACTIONRETVAL) == 0;
+ return nftw(operand, visit, 16, FTW_ACTIONRETVAL) == 0;
@ seqconv-convert/main.cpp: an --out-dir inside the folder walked is walked too, its results taken for inputs
- return FTW_SKIP_SUBTREE;
+ return FTW_CONTINUE;
@ seqconv-convert/main.cpp: the files of a folder's folders are left out
- if (type == FTW_F && taken(path))
+ if (type == FTW_F && taken(path) && std::strchr(path + walked_length, '/') == nullptr)
@ seqconv-convert/convert_file.cpp: mojibake is read back once, however many times it was damaged
- for (int round = 0; round < damage_times; ++round) {
+ for (int round = 0; round < 1; ++round) {
@ seqconv-convert/convert_file.cpp: a C1 control of mojibake is not read back as the byte the page leaves undefined
- back_byte[cp == NO_CHARACTER ? static_cast<unsigned>(b) : cp] = static_cast<unsigned char>(b);
+ back_byte[cp == NO_CHARACTER ? 0u : cp] = static_cast<unsigned char>(b);
@ seqconv-convert/main.cpp: --report gets no line for a file
- report_line(&job, *outcome);
+ (void)outcome;
@ seqconv-convert/convert_file.cpp: the report takes CR LF line ends for LF ones
- ++(e->after_cr ? e->crlf : e->lf);
+ ++e->lf;
@ command/command_line.cpp: a tab in a name is left in its quoted field, splitting it
- else if (*p == '\t')
+ else if (false)
@ seqconv-convert/convert_file.cpp: a UTF-8 file --line-ends leaves as it was is replaced all the same
- } else if (how == KEEP && job->where == IN_PLACE && !sink.changed) {
+ } else if (false) {
@ seqconv-convert/convert_file.cpp: --line-ends rewrites the bytes after a 0x1A too
- for (std::size_t i = 0; i < n && !sink.tail; ++i) {
+ for (std::size_t i = 0; i < n; ++i) {
@ seqconv-convert/convert_file.cpp: --bom drop keeps the byte-order mark
- if (has_bom && sink.bom == BOM_DROP) {
+ if (false) {
@ seqconv-convert/convert_file.cpp: --bom add gives a file that has one a second
- if (!has_bom && sink.bom == BOM_ADD) {
+ if (sink.bom == BOM_ADD) {
@ seqconv-convert/convert_file.cpp: a file of LF that --line-ends crlf rewrites is taken for unchanged
- sink.changed = sink.changed || !to_lf;
+ sink.changed = sink.changed;
@ seqconv-convert/main.cpp: a pattern with a / is matched against the file's name
- if (pattern_matches(patterns[i], std::strchr(patterns[i], '/') ? below : name))
+ if (pattern_matches(patterns[i], name))
@ textstream/files.cpp: a file written over by as many bytes in the same second is taken for unchanged
-            now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
+            true;
@ textstream/files.cpp: the copy kept as --backup writes over a file that has its name
- int create_new_file(const char *path) { return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }
+ int create_new_file(const char *path) { return open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
@ textstream/files.cpp: a file's modification time is given back in whole seconds
-     const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
+     const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec, 0}};
@ seqconv-guess/file_verdict.cpp: UTF-16 with no ASCII in it is named UTF-16 by its second look
-     return k.text && !k.high_surrogate && spread(k) <= ONE_SCRIPT_HIGHS && k.ascii * 16 >= k.units;
+     return k.text && !k.high_surrogate && spread(k) <= ONE_SCRIPT_HIGHS;
@ seqconv-guess/file_verdict.cpp: 16-bit values of many scripts are named UTF-16 by the second look
-     return k.text && !k.high_surrogate && spread(k) <= ONE_SCRIPT_HIGHS && k.ascii * 16 >= k.units;
+     return k.text && !k.high_surrogate && k.ascii * 16 >= k.units;
@ seqconv-guess/file_verdict.cpp: the second look takes control characters for text
-     const bool control = (u < 0x20 &&
+     const bool control = (u < 0x01 &&
@ seqconv-guess/file_verdict.cpp: the second look reads big-endian units as little-endian ones
-             look_unit(&be, static_cast<unsigned>(block[i]) << 8 | block[i + 1]);
+             look_unit(&be, block[i] | static_cast<unsigned>(block[i + 1]) << 8);
@ seqconv-guess/file_verdict.cpp: a binary file gets no second look as UTF-16
-         if (kind == KIND_BINARY)
+         if (false)
@ seqconv-guess/file_verdict.cpp: UTF-16 that reads as text both ways is named little-endian
-     if (le_one && (!be.text || be.high_surrogate || 2 * spread(le) < spread(be)))
+     if (le_one)
@ command/pattern.cpp: a set that begins with ^ is not negated
-     const bool negated = *q == '!' || *q == '^';
+     const bool negated = *q == '!';
@ command/pattern.cpp: a range leaves out its last byte
-             found = found || (c >= e.byte && c <= high.byte);
+             found = found || (c >= e.byte && c < high.byte);
@ command/pattern.cpp: a * takes only the shortest stretch it can
-         p = star, t = ++star_text;
+         return false;
@ command/pattern.cpp: a ] first in a set closes it
-     for (bool first = true; first || *q != ']'; first = false) {
+     for (bool first = true; *q != ']'; first = false) {
@ command/pattern.cpp: the class punct is unknown
-         {"punct", [](unsigned char b) {
+         {"punkt", [](unsigned char b) {
@ command/pattern.cpp: a set with no ] matches nothing, not a [
-             return NOT_A_SET;
+             return NO_MATCH;
@ command/pattern.cpp: a [. without .] is taken for a byte
-         e.end = nullptr;  // the C locale has no element of more bytes
+         e.end = p + 1;
@ command/pattern.cpp: a * at the text's end goes on taking bytes past it
-         if (!star || !*star_text)
+         if (!star)
@ seqconv-convert/main.cpp: --exclude leaves nothing out
- !matches_any(excludes, exclude_count, below);
+ true;
@ seqconv-convert/main.cpp: --include takes every file
- return (include_count == 0 || matches_any(includes, include_count, below)) &&
+ return (true) &&
@ seqconv-convert/convert_file.cpp: a file's last CR alone, rewritten as CR LF, is taken for unchanged
- sink.changed = true;  // a CR alone, as LF or as CR LF
+ sink.changed = sink.changed || sink.line_ends == LINE_ENDS_LF;
@ seqconv-convert/convert_file.cpp: a UTF-8 line with a 0x1A goes through the page
- if (!valid_utf8(p, text)) {\n        page_bytes(p, n, sub);
+ if (true) {\n        page_bytes(p, n, sub);
@ seqconv-convert/convert_file.cpp: the old file is not kept by --backup
- if (job->where == IN_PLACE && job->backup && !sink.in_place && !keep_backup(job, out)) {
+ if (false) {
@ output/output_file.cpp: a relative symbolic link is followed from the working folder, not from the link's own
- int dir_len = link[0] == '/' || !slash ? 0 : static_cast<int>(slash - target + 1);
+ int dir_len = 0;
@ output/output_file.cpp: a signal the caller ignored gets the clean-up handler anyway
- sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
+ sigaction(sig, nullptr, &was) == 0)
@ output/output_file.cpp: SIGQUIT leaves the temporary file behind
- const int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT,
+ const int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT,
@ output/output_file.cpp: the real-time signals leave the temporary file behind
- for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
+ for (int sig = SIGRTMIN; sig < SIGRTMIN; ++sig)
@ txtclean/clean_utf8_line.cpp: a long line's piece is cut after its 255th character
- const std::size_t cut = kth_one<W>(m.start, static_cast<std::size_t>(LINE_READ_MAX));
+ const std::size_t cut = kth_one<W>(m.start, static_cast<std::size_t>(LINE_READ_MAX) + 1);
@ txtclean/clean_utf8_line.cpp: a long piece with a gap over 250 characters is cleaned by its masks
- if ((m.token[w] | m.token[w + 1]) == 0)
+ if (false && (m.token[w] | m.token[w + 1]) == 0)
@ txtclean/clean_utf8_line.cpp: a long piece that its window's end may cut is cleaned by its masks
- } else if (more) {
+ } else if (false) {
@ txtclean/clean_utf8_line.cpp: a UTF-8 line of 253 characters is cleaned by its masks (a gap over 250 would keep its spaces)
- count_bits(m.start, 0, end) > static_cast<std::size_t>(RESERVOIR_SPACES) && may_have_long_gap<W>(m))
+ count_bits(m.start, 0, end) > static_cast<std::size_t>(RESERVOIR_SPACES) + 3 && may_have_long_gap<W>(m))
@ output/output_file.cpp: the folder of our descriptors is known by its own names only (not /proc/thread-self/fd, /proc/PID/fd, a link)
- return descriptor_folder_entry(path);
+ return -1;
@ output/output_file.cpp: /proc/thread-self/fd/N is not taken for our own descriptor
- std::snprintf(ours, sizeof ours, "/proc/%ld/task/%ld/fd", pid, tid);
+ std::snprintf(ours, sizeof ours, "/proc/%ld/task/%ld/fd-", pid, tid);
@ output/output_file.cpp: an extended attribute is dropped when the file is replaced
- const ssize_t n = flistxattr(from, attribute_names, sizeof attribute_names);
+ const ssize_t n = 0;
@ output/output_file.cpp: a flag is dropped when the file is replaced
- if (new_flags != old_flags && (ioctl
+ if (false && (ioctl
@ output/output_file.cpp: a new file gets 0644 whatever the umask or the folder's default ACL
- error = create_temporary(out, 0666);
+ error = create_temporary(out, 0644);
@ output/output_file.cpp: an append-only folder gets a temporary file it cannot rename or remove
- if (append_only)\n            return false;
+ if (append_only && false)\n            return false;
@ output/output_file.cpp: a file mounted over another is renamed over, which fails
- && file.stx_mnt_id != folder.stx_mnt_id)
+ && false)
@ output/output_file.cpp: a full disk that holds no copy beside the old file has the old file cut and written in place
- close(in_place);\n        return fail(out, OUTPUT_CANNOT_WRITE, error);
+ out->fd = in_place;\n        return OUTPUT_OK;
@ output/output_file.cpp: an existing file is opened for reading, so that one '>' may not write is replaced all the same
- out->fd = open(out->target, O_WRONLY | O_NOCTTY | O_CLOEXEC);\n    if (out->fd < 0)\n        return fail(out, OUTPUT_CANNOT_WRITE, errno);\n    if (fstat
+ out->fd = open(out->target, O_RDONLY | O_NOCTTY | O_CLOEXEC);\n    if (out->fd < 0)\n        return fail(out, OUTPUT_CANNOT_WRITE, errno);\n    if (fstat
@ output/output_file.cpp: a file with a second hard link is replaced, not written in place
- out->old.st_nlink != 1 ||
+ out->old.st_nlink < 1 ||
@ output/output_file.cpp: the set-id bits are dropped when the file is replaced
- if (fchmod(out->fd, out->old.st_mode & 07777) != 0) {
+ if (fchmod(out->fd, out->old.st_mode & 0777) != 0) {
@ output/output_file.cpp: the group is dropped when the file is replaced
- fchown(out->fd, out->old.st_uid, out->old.st_gid) != 0) {
+ fchown(out->fd, out->old.st_uid, now.st_gid) != 0) {
@ output/output_file.cpp: a folder the writer may not write refuses the file '>' would write in place
- out->fd = in_place;\n        return OUTPUT_OK;  // a folder we may not write
+ close(in_place);\n        return fail(out, OUTPUT_CANNOT_CREATE, EACCES);  // a folder we may not write
@ output/output_file.cpp: the temporary file always takes the target's name, too long for the longest names
- const char *stem = len + 8 <= static_cast<std::size_t>(name_max) ? name : SHORT_TEMPORARY + 1;
+ const char *stem = len > 0 ? name : SHORT_TEMPORARY + 1;
@ output/write_output.cpp: a file written in place is not cut first
- if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0) {
+ if (out->way == OUTPUT_IN_PLACE && false) {
@ seqconv-table/main.cpp: a line feed in a name is shown as it is, splitting the message
- plain = plain && static_cast<unsigned char>(s[i]) >= 0x20 && s[i] != 0x7F;
+ plain = plain && static_cast<unsigned char>(s[i]) >= 0x0A && s[i] != 0x7F;
@ seqconv-table/main.cpp: a quoted name is not closed by its quote
- out[at++] = '\'';\n    out[at] = '\0';
+ out[at] = '\0';
@ seqconv-table/charset.cpp: a shortage of descriptors is taken for an unknown name
- const int shortage = probe < 0 && (errno == EMFILE
+ const int shortage = probe < -1 && (errno == EMFILE
@ seqconv-table/make_table.cpp: a source converter that would not load is called an unknown charset
- return kind_failure(from_kind, DRAFT_FROM_UNKNOWN, draft);
+ return DRAFT_FROM_UNKNOWN;
@ seqconv-table/make_table.cpp: an empty table is written
- if (draft->pair_count == 0)\n        return DRAFT_EMPTY;
+ if (draft->pair_count < 0)\n        return DRAFT_EMPTY;
@ seqconv-table/charset.cpp: a // suffix is taken
- return std::strstr(name, "//") != nullptr;
+ return std::strstr(name, "///") != nullptr;
@ seqconv-table/make_table.cpp: a wide source is named as such only where the target is single-byte
- if (from_kind != CHARSET_SINGLE_BYTE && charset_is_wide(from))
+ if (to_kind == CHARSET_SINGLE_BYTE && from_kind != CHARSET_SINGLE_BYTE && charset_is_wide(from))
@ seqconv-table/make_table.cpp: a wide target is named as such only where the source is single-byte
- if (to_kind != CHARSET_SINGLE_BYTE && charset_is_wide(to))
+ if (from_kind == CHARSET_SINGLE_BYTE && to_kind != CHARSET_SINGLE_BYTE && charset_is_wide(to))
@ seqconv-check/main.cpp: an input is opened without waiting for a FIFO's writer
- int fd = standard ? 0 : open_raw_file_waiting(path);
+ int fd = standard ? 0 : open_raw_file(path);
@ textstream/platform.cpp: the waiting open does not wait
- int fd = open(name, O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
+ int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
@ textstream/platform.cpp: a folder is reported with whatever errno held
- const int error = unknown ? errno : EISDIR;
+ const int error = errno;
@ seqconv-check/input_check.cpp: every byte 0x80-0xBF is taken to continue a character, for the columns
- if (c->need > 0) {\n        const bool fits
+ if (c->need > 0 || (b & 0xC0) == 0x80) {\n        const bool fits
@ seqconv-check/input_check.cpp: a place ahead (a lone CR's) takes every byte 0x80-0xBF off its column
- if (continues(&state, c))\n            ++continuations;
+ if ((c & 0xC0) == 0x80)\n            ++continuations;
@ textstream/translate.cpp: a CR CR LF line end is counted as a lone CR
- } else if (next == TEXT_CR && raw[at + 1] == TEXT_LF) {
+ } else if (false) {
@ textstream/translate.cpp: a CR CR at a block's end is told by the next block's first byte the wrong way round
- if (raw[0] != TEXT_LF)\n            note_lone_cr(s, s->cr_pair_at);
+ if (raw[0] == TEXT_LF)\n            note_lone_cr(s, s->cr_pair_at);
@ seqconv-check/table_check.cpp: replacements all ASCII do not make the output meant as UTF-8
- return fields_whole_utf8(false, &high);
+ return fields_whole_utf8(false, &high) && high;
@ seqconv-check/input_check.cpp: output that is no UTF-8 is placed where the fault was seen, not where its character began
- invalid_output(check.lead_place);  // the character cut short
+ invalid_output(place);  // the character cut short
@ seqconv-check/input_check.cpp: other findings alone give the line of unconverted sequences
- else if (result->unconverted == 0)\n        report(
+ else if (false)\n        report(
@ seqconv-check/input_check.cpp: seqconv's start-up message is no finding
- + (check.invalid > 0) + pass->startup_message + misread;
+ + (check.invalid > 0) + misread;
@ seqconv-check/input_check.cpp: the start-up message is looked for in the second byte on
- if (base == 0)\n            pass->startup_message
+ if (base == 1)\n            pass->startup_message
@ seqconv-check/table_check.cpp: a CR the loader drops takes no column
- at->column += cr_marks[w >> 3] >> (w & 7) & 1;
+ at->column += 0 * (cr_marks[w >> 3] >> (w & 7) & 1);
@ textstream/translate.cpp: the CR marks are set one byte late
- | 1u << (w & 7));
+ | 1u << ((w + 1) & 7));
@ seqconv-check/table_check.cpp: a '#' after a byte-order mark is no comment
- const int first = mark ? 3 : 0;
+ const int first = 0;
@ seqconv-check/table_check.cpp: the '#' is looked for in the mark's last byte
- const int first = mark ? 3 : 0;
+ const int first = mark ? 2 : 0;
@ txtclean/code_page_names.h: a page's other names (the C library's, Python's, browsers') are not taken
- if (charset_name_is(name, other.name))\n            return other.page;
+ if (charset_name_is(name, other.name) && other.page < 0)\n            return other.page;
@ txtclean/charset.cpp: spaces before the charset's name are taken as part of it
- while (name && *name == ' ')\n        ++name;
+ \n
@ txtclean/main.cpp: the unknown charset's line lists no names
- "; known: ", known_charsets(),
+ "; known: ", "",
@ seqconv/seqconv.h: seqconv-check does not know the start-up message of a table it cannot open
- {STARTUP_CANNOT_OPEN, STARTUP_WORD_TOO_LONG,
+ {STARTUP_WORD_TOO_LONG,
@ seqconv-guess/file_counts.cpp: mojibake is decoded one stage short
- if (t == MOJIBAKE_TIMES)\n        return;  // the last stage only decodes
+ if (t == MOJIBAKE_TIMES - 1)\n        return;  // the last stage only decodes
@ seqconv-guess/file_counts.cpp: the rest's stages take three bytes for a character without looking at the third
- utf8_first_continuation(b, in[i + 1]) &&\n                   (in[i + 2] & 0xC0) == 0x80) {
+ utf8_first_continuation(b, in[i + 1])) {
@ seqconv-guess/file_verdict.cpp: a file with no byte 0x80-0xFF yet is taken for UTF-8 from there on
- return c->high > 0 && c->utf8_valid && c->utf8_need == 0;
+ return c->utf8_valid && c->utf8_need == 0;
@ seqconv/run_stops.h: the SSE2 stops leave out the bytes 0x80-0xFF
- __m128i stops = v;  // the sign bit marks the high bytes
+ __m128i stops = _mm_setzero_si128();
@ textstream/utf8.h: the last bytes of a run of ASCII take 0x80 for ASCII
-     while (i < n && p[i] < 0x80)\n        ++i;\n    return i;
+     while (i < n && p[i] <= 0x80)\n        ++i;\n    return i;
@ seqconv-guess/file_counts.cpp: the rest's stages take a character of two bytes the piece's end cuts as whole
- i + 2 <= n && utf8_lead_length(b) == 2
+ i + 2 <= n + 1 && utf8_lead_length(b) == 2
@ seqconv-guess/file_counts.cpp: the rest's stages write nothing back for U+0080-U+00BF
- for (unsigned lead = 0xC2; lead <= 0xDF
+ for (unsigned lead = 0xC3; lead <= 0xDF
@ seqconv-guess/file_counts.cpp: the rest's two-byte lookup drops a bit of the character
- (lead & 0x1Fu) << 6 | (next & 0x3Fu)
+ (lead & 0x1Fu) << 6 | (next & 0x3Eu)
@ seqconv-guess/file_counts.cpp: the rest's stages take a surrogate or an overlong form of three bytes for a character
- utf8_lead_length(b) == 3 && utf8_first_continuation(b, in[i + 1])
+ utf8_lead_length(b) == 3 && (in[i + 1] & 0xC0) == 0x80
@ seqconv-guess/file_counts.cpp: the rest's stages never mark a character other than ASCII seen
- s.seen = true;\n        if (writing
+ if (writing
@ seqconv-guess/file_counts.cpp: the rest's ASCII takes the byte after it too
- const std::size_t end = end_of_ascii(in, i + 1, n);
+ const std::size_t end = end_of_ascii(in, i + 1, n) + (end_of_ascii(in, i + 1, n) < n);
@ seqconv-guess/file_counts.cpp: the rest's first stage goes on where the page lacks a character
- if (writing && back == 0)
+ if (writing && back == 0 && t > 0)
@ seqconv-guess/file_counts.cpp: the rest's stages leave their decoding where it was
- c->mojibake[m][t] = s;\n    return k;
+ c->mojibake[m][t].possible = s.possible, c->mojibake[m][t].seen = s.seen;\n    return k;
@ seqconv-guess/file_counts.cpp: the rest's last stage writes back too, and its next is none
- const bool writing = t < MOJIBAKE_TIMES &&
+ const bool writing = t < MOJIBAKE_TIMES - 1 &&
@ seqconv-guess/file_counts.cpp: the rest goes through one stage too few
- for (int t = 0; t <= MOJIBAKE_TIMES && stages[t].possible; ++t) {
+ for (int t = 0; t < MOJIBAKE_TIMES && stages[t].possible; ++t) {
@ seqconv-guess/file_verdict.cpp: past the first read, mojibake goes through no stage
- if (!rest.failed)\n                count_mojibake_rest
+ if (false)\n                count_mojibake_rest
@ textstream/utf8.h: a run of ASCII ends one byte past its end
- little_endian ? __builtin_ctzll(high) : __builtin_clzll(high)) / 8;
+ little_endian ? __builtin_ctzll(high) : __builtin_clzll(high)) / 8 + 1;
@ seqconv-guess/file_counts.cpp: the vector passes count no pair of a byte 0x80-0xFF and the ASCII after it
-                 at.after |= m.after << k;
+                 at.after |= 0 & m.after << k;
@ seqconv-guess/file_counts.cpp: the AVX2 pass finds the control bytes one place late
- bits(_mm256_cmpgt_epi8(space, v)) & ~high};
+ bits(_mm256_cmpgt_epi8(space, before)) & ~high};
@ seqconv-guess/file_counts.cpp: the SSE2 pass finds the control bytes one place late
- bits(_mm_cmplt_epi8(v, space)) & ~high};
+ bits(_mm_cmplt_epi8(before, space)) & ~high};
@ seqconv-guess/file_counts.cpp: the portable pass takes 0x1F for no control byte
- const unsigned long long control = ~((w | HIGH) - 0x20 * ONES) & ascii;
+ const unsigned long long control = ~((w | HIGH) - 0x1F * ONES) & ascii;
@ txtclean/code_page_names.h: a page's name is compared with - and _ kept (latin-1 is no latin1)
- while (*typed == '-' || *typed == '_')\n            ++typed;
+ \n
@ seqconv-table/main.cpp: a page's other names are handed to the C library as typed
- return page < 0 ? name : CODE_PAGES[page].library;
+ return page < 0 ? name : name;
@ seqconv-guess/file_counts.cpp: an undefined byte of a mojibake page is not read as its C1 control
- if (cp == NO_CHARACTER && b < 0xA0)\n                cp = static_cast<unsigned>(b);
+ \n
@ seqconv-guess/file_counts.cpp: a character the page lacks, in text once put right, rules out this time, not the next
- c->mojibake[m][t + 1].possible = false;\n        return;
+ s.possible = false;\n        return;
@ seqconv-guess/page_scores.cpp: a combining mark after a letter (CP1258's tones) counts as a letter of another script
- if (cp >= 0x0300 && cp < 0x0370)\n        return INHERITED;
+ \n
@ seqconv-guess/file_counts.cpp: the sample's lines of ASCII alone count for the language too
- if (c->line_high)\n        keep_line(c);\n    c->line_pair_count = c->line_letters = c->line_high_bytes = 0;
+ keep_line(c);\n    c->line_pair_count = c->line_letters = c->line_high_bytes = 0;
@ command/command_line.cpp: --format tsv writes a name's control bytes as they are (a CR breaks the line for many readers)
- else if (*p < 0x20 || *p == 0x7F)
+ else if (false)
@ seqconv-guess/file_verdict.cpp: a pair of UTF-8's shape ending in 0xBF opens no second look
- for (int next = 0x80; next <= 0xBF; ++next)
+ for (int next = 0x80; next < 0xBF; ++next)
@ seqconv-guess/file_verdict.cpp: UTF-8 characters count as evidence only at half the stray bytes, not a quarter
- s->characters * 4 >= s->stray)
+ s->characters * 2 >= s->stray)
@ seqconv-guess/main.cpp: with -n, the question of a page not told is not asked
- if (!(candidates > 0 && v.sure && std::strcmp
+ if (!(candidates > 0 && std::strcmp
@ seqconv-guess/utf8_lines.cpp: a character's first continuation byte is taken by the later ones' rule (overlongs and surrogates pass)
- const bool fits = s->have == 1 ? utf8_first_continuation(s->lead, b) : (b & 0xC0) == 0x80;
+ const bool fits = (b & 0xC0) == 0x80;
@ seqconv-guess/utf8_lines.cpp: a CR ends no line
- ? !s->after_cr : b == '\r';
+ ? !s->after_cr : false;
@ seqconv-guess/utf8_lines.cpp: the lines of UTF-8 go into the counts of the stray lines too
- if (s->counting && s->line_stray > 0 && s->kept > 0)
+ if (s->counting && s->kept > 0)
@ seqconv-guess/utf8_lines.cpp: any character the end leaves open counts as a cut one
- s->cut_at_end = s->need > 0 && s->stray == 0;
+ s->cut_at_end = s->need > 0;
@ seqconv-guess/file_verdict.cpp: the second look starts at the file's start, not where standard input began
- in->start = lseek(fd, 0, SEEK_CUR);
+ in->start = lseek(fd, 0, SEEK_CUR) * 0;
@ seqconv-guess/file_verdict.cpp: a line of UTF-8 is taken as evidence however few characters it holds
- s->longest >= UTF8_LINE_EVIDENCE ||
+ s->longest >= 1 ||
@ seqconv-guess/file_verdict.cpp: the page of a mixed file is told from counts never made
- survey_file(in, true) && rank_told
+ survey_file(in, false) && rank_told
@ seqconv-guess/file_verdict.cpp: lines in a page are named from any number of stray bytes
- } else if (s.stray >= MIXED_EVIDENCE && survey_file
+ } else if (survey_file
@ seqconv-guess/file_counts.cpp: a run of repeats longer than one counts one short
- c->byte[b] += length, c->repeats[b] += length;
+ c->byte[b] += length, c->repeats[b] += length > 1 ? length - 1 : 1;
@ seqconv-guess/file_counts.cpp: a UTF-8 character that ends a group's last byte is passed over in the group, not by resume
- if (k + rest < 64)
+ if (k + rest <= 64)
@ seqconv-guess/file_counts.cpp: the lanes of bytes 0x80-0xFF are gathered a group late, past 255
- constexpr int GROUPS_GATHERED = 255 / static_cast<int>(GROUP / V::WIDTH);
+ constexpr int GROUPS_GATHERED = 255 / static_cast<int>(GROUP / V::WIDTH) + 1;
@ seqconv-guess/file_counts.cpp: after a kernel the last byte is never a word of one begun
- r.lone_open = p[i - 1] >= 0x80 && word_edge(p[i - 2]);
+ r.lone_open = p[i - 1] >= 0x80 && word_edge(p[i - 1]);
@ seqconv-guess/file_counts.cpp: a character is quiet while a second stage still waits on it
- if ((c->mojibake_pages & (~having | ~c->mojibake_seen | c->mojibake_second)) == 0) {
+ if ((c->mojibake_pages & (~having | ~c->mojibake_seen)) == 0) {
@ seqconv-guess/file_counts.cpp: a character is written back as the byte after its own
- back.byte[m][block][cp & 0xFF] = static_cast<unsigned char>(b);
+ back.byte[m][block][cp & 0xFF] = static_cast<unsigned char>(b + 1);
@ seqconv-guess/file_counts.cpp: an ASCII byte after a character is not passed to the later stages
- if (previous >= 0x80 && c->mojibake_pages != 0)\n            mojibake_ascii(c, b);
+ if (false && previous >= 0x80 && c->mojibake_pages != 0)\n            mojibake_ascii(c, b);
@ seqconv-guess/file_counts.cpp: the portable pass counts the repeat of a byte that differs from the one two before
- const unsigned long long repeat = high & same_bytes(w, before) & same_bytes(w, word_at(p + i + k - 2));
+ const unsigned long long repeat = high & same_bytes(w, before);
@ seqconv-guess/file_counts.cpp: NULs after the first block are counted by their place in the block
- ++((c->bytes + j) % 2 ? r.nul_odd : r.nul_even);
+ ++(j % 2 ? r.nul_odd : r.nul_even);
@ textstream/platform.cpp: a pipe's buffer is set to the sink's size even where it is larger
- if (size > 0 && static_cast<std::size_t>(size) < want && fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) > 0)
+ if (size > 0 && fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) > 0)
@ textstream/textstream.cpp: a sink written out a byte too late for its descriptor
- std::size_t room = k->len < k->flush_at ? k->flush_at - k->len : 0;
+ std::size_t room = k->len < k->flush_at ? k->flush_at + 1 - k->len : 0;
@ textstream/forms.cpp: a routine never runs in the ceiling's own form
- for (int g = 0; g <= set_ceiling(); ++g)
+ for (int g = 0; g < set_ceiling(); ++g)
@ textstream/forms.cpp: a routine added drops those added before it from the list
- r->next = added;\n    added = r;
+ r->next = nullptr;\n    added = r;
@ textstream/forms.cpp: a new ceiling leaves every routine in the form it had
-     for (Routine *r = added; r; r = r->next)\n        r->form = best_form(r);
+ 
@ textstream/forms.cpp: the ceiling starts at the portable form, not the best the processor has
- ceiling = best_processor_form();
+ ceiling = FORM_PORTABLE;
@ textstream/forms.h: a table's AVX2 function is no form of its routine
- forms |= table[f] ? 1u << f : 0u;
+ forms |= table[f] && f != FORM_AVX2 ? 1u << f : 0u;
@ textstream/forms.h: the counted bits miss the top byte where no instruction counts them
- return static_cast<unsigned>((m * 0x0101010101010101ull) >> 56);
+ return static_cast<unsigned>((m * 0x0001010101010101ull) >> 56);
@ seqconv-check/input_check.cpp: the last LF of a word is taken one byte late
- run.last_lf = i + static_cast<std::size_t>(63 - __builtin_clzll(lf)) / 8;  // little-endian bytes
+ run.last_lf = i + static_cast<std::size_t>(64 - __builtin_clzll(lf)) / 8;  // little-endian bytes
@ seqconv-check/input_check.cpp: a word's LFs count as one
- run.lfs += count_ones(lf);
+ run.lfs += 1;
@ seqconv-guess/page_scores.cpp: pages that read a file alike are named DOS first
- static const char *const FAMILIES[] = {"iso-", "koi8-", "cp12", "cp", "mac-"};
+ static const char *const FAMILIES[] = {"cp", "iso-", "koi8-", "cp12", "mac-"};
@ seqconv-guess/page_scores.cpp: pages are compared on bytes the file does not hold
- if (c->byte[b] > 0 && character[b - 0x80] != CODE_PAGES[page].character[b - 0x80])
+ if (character[b - 0x80] != CODE_PAGES[page].character[b - 0x80])
@ seqconv-guess/page_scores.cpp: a capital inside a small-letter word costs nothing
- if (x.letter && y.letter && !x.upper && y.upper) {
+ if (x.letter && y.letter && !x.upper && y.upper && false) {
@ seqconv-guess/page_scores.cpp: letters of two scripts side by side cost nothing more
- costs += (SCRIPTS_MIXED + UNSEEN_PAIR) * n;
+ costs += UNSEEN_PAIR * n;
@ seqconv-check/input_check.cpp: a text that reads better through a page seqconv-guess is sure of is called clean
- best.score - table.score >= DECIDING_MARGIN) {
+ best.score - table.score >= 16 * DECIDING_MARGIN) {
@ seqconv-check/input_check.cpp: another page is named where seqconv-guess is not sure of it
- if (sure && !reads_alike
+ if (!reads_alike
@ seqconv-guess/page_scores.cpp: a page is told from the rest only beyond the margin, not at it
- return i == count || ranked[0].score - ranked[i].score >= margin;
+ return i == count || ranked[0].score - ranked[i].score > margin;
@ seqconv-guess/page_scores.cpp: a sign between ASCII letters costs no more than beside them (c½ur for cœur)
- costs += SIGN_IN_WORD * static_cast<long long>(c->inside[b]);
+ costs += 0;
@ seqconv-guess/page_scores.cpp: a sign beside a letter other than ASCII costs nothing of its own
- if (!sign.letter && (sign.character >= 0x80))
+ if (false)
@ seqconv-guess/page_scores.cpp: Hebrew's and Arabic's punctuation costs as a rare sign
- 0x0387, 0x05BE, 0x05F3, 0x05F4, 0x060C, 0x061B, 0x061F,
+ 
@ seqconv-guess/file_counts.cpp: the kernels count a byte after an ASCII letter as inside a word, whatever follows
- c->inside[previous] += unsigned{ascii_letter(b)} & unsigned{ascii_letter(p[j - 2])};
+ c->inside[previous] += unsigned{ascii_letter(b)};
@ seqconv-guess/seqconv_guess.h: an escape sequence of as many parameter bytes as are let through is let go
- return ++*length > ESCAPE_PARAMETERS ? ESCAPE_NONE : ESCAPE_PARAMETERS_READ;
+ return ++*length >= ESCAPE_PARAMETERS ? ESCAPE_NONE : ESCAPE_PARAMETERS_READ;
@ seqconv-guess/file_counts.cpp: an escape sequence the block's end cut is not read on in the next
- if (c->escape_state != ESCAPE_NONE)\n        continue_escape(c, p, 0, n);\n    // The first two bytes
+ // The first two bytes
@ seqconv-guess/file_counts.cpp: the kernels begin no escape sequence
- if (b == 0x1B)\n            begin_escape(c, p, j, n);
+ 
@ seqconv-guess/seqconv_guess.h: ESC and any byte begin an escape sequence, not ESC [ alone
- return b == '[' ? (*length = 0, ESCAPE_PARAMETERS_READ) : ESCAPE_NONE;
+ return (*length = 0, ESCAPE_PARAMETERS_READ);
@ seqconv-guess/seqconv_guess.h: @ is no last byte of an escape sequence
- return b >= 0x40 && b <= 0x7E ? ESCAPE_ENDED : ESCAPE_NONE;
+ return b >= 0x41 && b <= 0x7E ? ESCAPE_ENDED : ESCAPE_NONE;
@ seqconv-guess/page_scores.cpp: the pair of an escape sequence's last byte and a byte 0x80-0xFF is a letter's
- n -= std::min<unsigned>(n, c->escape_pairs[a - 0x40][b - 0x80]);
+ n -= 0;
@ seqconv-guess/file_verdict.cpp: the SAUCE record after ANSI art is counted as its text (NULs: binary)
- if (!(held_count == SAUCE_SIZE && std::memcmp(held, "SAUCE00", 7) == 0))
+ if (true)
@ seqconv-guess/file_verdict.cpp: the last 128 bytes of a file that has no SAUCE record are not counted
- count_bytes(&counts, held, held_count);\n    held_count = 0;\n}
+ held_count = 0;\n}
@ seqconv-guess/page_scores.cpp: no file is a list of letters
- constexpr int LIST_LETTERS = 8;
+ constexpr int LIST_LETTERS = 80;
@ seqconv-guess/page_scores.cpp: a text that lists some letters alone and writes them in words is a list
- listed_kinds >= LIST_LETTERS && 2 * listed_alone >= c->high
+ listed_kinds >= LIST_LETTERS
@ seqconv-guess/page_scores.cpp: a listed letter weighs as its first pair, not its commonest
- at->weight = std::max(at->weight, pair.weight);
+ at->weight = at->weight;
@ seqconv-guess/page_scores.cpp: the names beside a list of letters choose its language
- by_language[l] += list ? ascii_best : ascii_by_language[l];
+ by_language[l] += ascii_by_language[l];
@ seqconv-guess/page_scores.cpp: a listed letter beside ASCII is scored as a pair too
- if (list && ((listed[a] && b < 0x80 && !y.letter) || (listed[b] && a < 0x80 && !x.letter)))
+ if (false)
@ seqconv-guess/page_scores.cpp: a keymap of another script is taken for Latin text with stray letters
- c->high > 0 && s->listed_letters == 0 &&
+ c->high > 0 &&
@ seqconv-guess/page_scores.cpp: a list of letters is told by the margin of prose
- std::max<long long>(DECIDING_MARGIN, LISTED_MARGIN * static_cast<long long>(ranked[0].listed_letters))
+ DECIDING_MARGIN
@ seqconv-guess/page_scores.cpp: a page takes the score of one that reads the file otherwise
- while (q < distinct && !same_text(c, scored[q], p))
+ while (q < distinct && same_text(c, scored[q], p))
@ seqconv-guess/page_scores.cpp: the pairs of a byte 0x80-0xFF the file holds once are passed over
- if (c->byte[b] > 0)\n            held[held_count++] = b;
+ if (c->byte[b] > 1)\n            held[held_count++] = b;
@ seqconv-guess/utf8_check.cpp: the AVX2 check lets ED A0-BF (a surrogate) through
- LARGE, LARGE, LARGE, LARGE, LARGE, LARGE | SURROGATE, LARGE, LARGE,\n        CARRY | OVERLONG_3
+ LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE,\n        CARRY | OVERLONG_3
@ seqconv-guess/utf8_check.cpp: the AVX2 check takes C0 and C1 for leads
- TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,\n        TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4, TOO_LONG,
+ TOO_SHORT, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,\n        TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4, TOO_LONG,
@ seqconv-guess/utf8_check.cpp: the AVX2 check lets a fourth byte be missing
- const __m256i due = _mm256_and_si256(_mm256_or_si256(third, fourth)
+ const __m256i due = _mm256_and_si256(third
@ seqconv-guess/utf8_check.cpp: the AVX2 check lets the control bytes 0x10-0x1F through
- const __m256i by_high = _mm256_setr_epi8(1, 2, 0,
+ const __m256i by_high = _mm256_setr_epi8(1, 0, 0,
@ seqconv-guess/utf8_check.cpp: the AVX2 check lets a NUL through
- low == 0 || stray_control
+ stray_control
@ seqconv-guess/utf8_check.cpp: the AVX2 check's step of 64 bytes looks for stray controls in its first half only
- _mm256_or_si256(stray_controls(first), stray_controls(second))
+ stray_controls(first)
@ seqconv-guess/utf8_check.cpp: the AVX2 check's step of 64 bytes checks the characters of its first half only
- _mm256_or_si256(faults(first, prev), faults(second, first))
+ faults(first, prev)
@ seqconv-guess/utf8_check.cpp: a stretch of ASCII is passed over after a character left open
-         __m256i any = prev;
+         __m256i any = _mm256_setzero_si256();
@ seqconv-guess/utf8_check.cpp: a stretch's last 32 bytes are not asked whether they are ASCII
- for (std::size_t at = 0; at < 256; at += 32)
+ for (std::size_t at = 0; at < 224; at += 32)
@ seqconv-guess/utf8_check.cpp: the AVX2 check's step of 32 bytes passes over ASCII after a character cut short
- if (_mm256_movemask_epi8(input) == 0 && _mm256_movemask_epi8(prev) == 0) {
+ if (_mm256_movemask_epi8(input) == 0) {
@ seqconv-guess/utf8_check.cpp: a block's last two bytes only are kept for the next
- for (std::size_t i = n > 3 ? n - 3 : 0; i < n; ++i) {
+ for (std::size_t i = n > 2 ? n - 2 : 0; i < n; ++i) {
@ seqconv-guess/utf8_check.cpp: the portable check skips ASCII words with control bytes in them
-  || ((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull))
+ )
@ seqconv-guess/file_verdict.cpp: a UTF-8 file whose check failed is named from the counts of its start
- if (checking && !utf8_check_passed(&rest)) {
+ if (false) {
@ seqconv-guess/file_verdict.cpp: the bytes held back are neither counted nor checked once the check begins
- count_bytes(&counts, held, held_count);\n            held_count = 0;\n            checking
+ held_count = 0;\n            checking
@ seqconv-guess/page_scores.cpp: a language's weight of a pair counts once, however often the file has it
- by_language[pair_entries[e].language] += count * pair_entries[e].above;
+ by_language[pair_entries[e].language] += pair_entries[e].above;
@ seqconv-guess/page_scores.cpp: a pair no language writes takes the weights of the key that holds its slot
- if (k < 0 || pair_keys[k] == key)
+ if (k < 0 || true)
@ seqconv-guess/page_scores.cpp: the look-up of a pair's key probes other slots than its insertion filled
- for (unsigned slot = key_slot(key);; slot = (slot + 1)
+ for (unsigned slot = key_slot(key);; slot = (slot + 3)
@ seqconv-guess/page_scores.cpp: the keys are put in the first half of their slots only
- while (key_slots[slot] != 0)\n            slot = (slot + 1) & ((1u << KEY_SLOT_BITS) - 1);
+ while (key_slots[slot] != 0)\n            slot = (slot + 1) & ((1u << (KEY_SLOT_BITS - 1)) - 1);
@ seqconv-guess/page_scores.cpp: a page's readings are taken from the cache before they are read into it
- if (page >= 0 && page_read[page]) {
+ if (page >= 0) {
@ seqconv-guess/page_scores.cpp: any common sign between ASCII letters is taken for punctuation (SE«ENEK)
- !r.undefined && !r.joins
+ !r.undefined && !r.common
@ seqconv-guess/page_scores.cpp: the apostrophe inside a word costs as a sign standing for a letter
- cp == 0x2018 || cp == 0x2019;
+ cp == 0x2018;
@ seqconv-guess/page_scores.cpp: a quote beside white space costs as much as beside a letter
- (spaced ? SPACED_SIGN : COMMON_SIGN)
+ COMMON_SIGN
@ seqconv-guess/page_scores.cpp: a quote before white space costs as much as beside a letter
- (x.common && white(static_cast<unsigned char>(b))) ||
+ false ||
@ seqconv-guess/page_scores.cpp: a capital letter alone costs no more than a small one
- costs += LONE_CAPITAL * static_cast<long long>(lone);
+ costs += 0;
@ seqconv-guess/utf8_lines.cpp: the survey's words of ASCII pass over a CR
-  | zero_byte(w ^ 0x0D * ONES)) == 0;
+ ) == 0;
@ seqconv-guess/utf8_lines.cpp: a CR before a run of ASCII makes the LF after it the end of CR LF
- s->column += j - i, s->after_cr = false;
+ s->column += j - i;
@ seqconv-guess/file_counts.cpp: the letter that ends an escape sequence counts in the ASCII sample
- const unsigned char at = !escaped && ascii_letter(b)
+ const unsigned char at = ascii_letter(b)
@ seqconv-guess/file_counts.cpp: after a kernel the last byte is never inside a word begun
- r.inside_open = p[i - 1] >= 0x80 && ascii_letter(p[i - 2]);
+ r.inside_open = false;
@ seqconv-check/input_check.cpp: C1 controls in the output are no finding
- if (table.controls > 0 && best.controls == 0) {
+ if (table.controls > 1000 && best.controls == 0) {
@ seqconv-check/table_check.cpp: no table reads a code page
- return found > 0;\n}
+ return found < 0;\n}
@ seqconv-check/input_check.cpp: an input already UTF-8 is not told
- if (kind == KIND_UTF8 || kind == KIND_UTF16LE || kind == KIND_UTF16BE) {
+ if (kind == KIND_UTF16LE || kind == KIND_UTF16BE) {
@ seqconv/kernel_pairs.cpp: a pair's second output placed by the second byte's count, not the first's
- word[b] << (8 * count[a])
+ word[b] << (8 * count[b])
@ seqconv/kernel_pairs.cpp: the SSE2 pairs leave out a stop block's last pair
- for (std::size_t k = 0; k < RUN_BLOCK; k += 2)
+ for (std::size_t k = 0; k < RUN_BLOCK - 2; k += 2)
@ seqconv/kernel_pairs.cpp: the pairs drop the last byte of an odd span
- if (p < end) {\n        const StepDecision *d = &plan->row0[*p];
+ if (false) {\n        const StepDecision *d = &plan->row0[*p];
@ seqconv/plan.cpp: pairs allowed with 4-byte outputs, whose count then stands where the output does
- PAIR_SIDE_MAX;
+ PAIR_SIDE_MAX + 1;
@ seqconv/convert.cpp: the dispatcher takes the pairs before their words are made
- if (pairs && !plan->pairs_made)\n        make_pairs(plan);
+ 
@ textstream/byte_masks.h: the SSE2 masks of a test leave out the last 16 bytes
- for (int k = 0; k < 4; ++k)\n            m |= static_cast<Mask64>(bits(test(r[k])))
+ for (int k = 0; k < 3; ++k)\n            m |= static_cast<Mask64>(bits(test(r[k])))
@ textstream/byte_masks.h: the AVX2 compares to a byte leave out the last 32 bytes
- static_cast<Mask64>(bits(_mm256_cmpeq_epi8(r[1], each))) << 32;
+ 0;
@ textstream/translate.cpp: a CR the blocks find is not noted (a lone CR not counted, no CR mark)
- note_cr(s, raw, r + cr + 1, n, w);
+ 
@ textstream/translate.cpp: the blocks take CR CR as two CRs dropped, not a CR that keeps the next
- if ((marks.sub | (crs & crs >> 1)) != 0 || takes_special) {
+ if (marks.sub != 0 || takes_special) {
@ textstream/translate.cpp: a CR at a block's end does not keep a CR that starts the next block
- const bool takes_special = (crs >> 63) != 0 && (raw[r + 64] == TEXT_CR || raw[r + 64] == TEXT_SUB);
+ const bool takes_special = (crs >> 63) != 0 && raw[r + 64] == TEXT_SUB;
@ textstream/translate.cpp: the SSE2 blocks never see a 0x1A
- return {b.equal(TEXT_CR), b.equal(TEXT_SUB)};
+ return {b.equal(TEXT_CR), 0};
@ textstream/translate.cpp: the blocks keep every CR
- from = cr + 1;
+ from = cr;
@ textstream/translate.cpp: a CR at a block's end does not keep a 0x1A that starts the next block
- const bool takes_special = (crs >> 63) != 0 && (raw[r + 64] == TEXT_CR || raw[r + 64] == TEXT_SUB);
+ const bool takes_special = (crs >> 63) != 0 && raw[r + 64] == TEXT_CR;
@ txtclean/clean_utf8_line.cpp: a two-byte letter at a word's last byte leaves its second byte unclaimed
- claimed[w + 1] |= two >> 63;
+ 
@ txtclean/clean_utf8_line.cpp: a two-byte letter at a word's last byte leaves its second byte out of the word bytes
- m->word[w + 1] |= two >> 63;
+ 
@ txtclean/clean_utf8_line.cpp: the two-byte letters found first are never put in
- put_two_byte_letters(two, w, claimed, m);\n        for (Mask bits = others[w] & ~two; bits; bits &= bits - 1) {
+ for (Mask bits = others[w] & ~two; bits; bits &= bits - 1) {
@ seqconv/step_cache.cpp: a new table's decisions clear one tile too few (the last table's stay in the tile that was partly used)
- std::memset(k->decision, 0, TILE_BYTES * ((slots + TILE_STATES - 1) / TILE_STATES));
+ std::memset(k->decision, 0, TILE_BYTES * (slots / TILE_STATES));
@ seqconv/step_cache.h: the states of a tile share their slots
- return slot / TILE_STATES * TILE_BYTES + slot % TILE_STATES * static_cast<unsigned>(sizeof(StepDecision));
+ return slot / TILE_STATES * TILE_BYTES;
@ seqconv/plan.cpp: the map's copy of state 0's row leaves out byte 255
- for (unsigned b = 0; b < 256; ++b)\n        plan->row0[b]
+ for (unsigned b = 0; b < 255; ++b)\n        plan->row0[b]
@ seqconv-check/input_check.cpp: the SSE2 ASCII runs place the last LF a byte late
- run->last_lf = i + static_cast<std::size_t>(31 - __builtin_clz(lfs));
+ run->last_lf = i + static_cast<std::size_t>(32 - __builtin_clz(lfs));
@ seqconv-check/input_check.cpp: the SSE2 ASCII runs miss the LFs of a block's second half
- Sse2Bytes64::bits(_mm_cmpeq_epi8(high, lf)) << 16;
+ 0u;
@ seqconv-check/input_check.cpp: the SSE2 ASCII runs miss a high byte in a block's second half
- Sse2Bytes64::bits(low) | Sse2Bytes64::bits(high) << 16 : 0;
+ Sse2Bytes64::bits(low) : 0;
@ seqconv-check/input_check.cpp: the SSE2 ASCII runs count the LFs after a block's first high byte
- lfs &= (highs & (0u - highs)) - 1;  // the LFs before the first high byte
+ 
@ seqconv-check/input_check.cpp: the SSE2 ASCII runs end a byte past the high byte
- run->end = i + static_cast<std::size_t>(__builtin_ctz(highs));
+ run->end = i + static_cast<std::size_t>(__builtin_ctz(highs)) + 1;
@ txtclean/clean_utf8_line.cpp: a two-byte letter's second byte read by five bits, not six
- if (!(two_byte_words.row[c[0]] >> (c[1] & 0x3F) & 1))
+ if (!(two_byte_words.row[c[0]] >> (c[1] & 0x1F) & 1))
@ txtclean/clean_utf8_line.cpp: a first byte is taken as a two-byte letter whatever follows it
- Mask two = others[w] & next_cont;
+ Mask two = others[w];
@ txtclean/clean_utf8_line.cpp: a two-byte character that is no letter is kept among the letters
- two &= ~(Mask{1} << k);
+ two &= ~Mask{0};
@ seqconv-convert/workers.cpp: outcomes are told as they come, not in the order of the files
- while (told < given && slots[told % WINDOW].done) {\n        Slot &s = slots[told % WINDOW];
+ for (long long k = told; k < given; ++k) if (slots[k % WINDOW].done) {\n        Slot &s = slots[k % WINDOW];
@ seqconv-convert/workers.cpp: a worker that died in the middle of a file is not noticed
- if (read_all(w->from, &s.outcome, sizeof s.outcome) != static_cast<long long>(sizeof s.outcome))
+ if (false)
@ seqconv-convert/main.cpp: -j takes one more worker than there can be
- if (jobs < 1 || jobs > WORKERS_MAX)
+ if (jobs < 1 || jobs > WORKERS_MAX + 1)
@ seqconv-convert/main.cpp: a signal leaves the temporary files behind
- guard_temporary_files();\n
+ \n
@ output/output_file.cpp: one temporary file at a time is removed by a signal (the report's is forgotten)
- Armed *slot = std::find_if(armed, armed + ARMED_MAX, [](const Armed &a) { return !a.owner; });
+ Armed *slot = armed;
@ seqconv-convert/main.cpp: the results under --out-dir are never flushed to disk
- const int unsynced = out_dir && !job.dry_run ? sync_file_system(out_dir) : 0;
+ const int unsynced = 0;
@ seqconv-convert/convert_file.cpp: the table of the last file's page is kept for a file in another page
- if (2 * page + to == page_loaded)
+ if (page_loaded >= 0)
@ seqconv-convert/main.cpp: a folder of the same length as the last one made is taken as made
- if (std::strlen(folders_made) == folders && std::strncmp(folders_made, path, folders) == 0)
+ if (std::strlen(folders_made) == folders)
@ output/output_file.cpp: a file replaced is not flushed to disk before the rename
- const bool sync_now = !(out->fresh && new_files_synced_later);
+ const bool sync_now = false;
@ seqconv-convert/convert_file.cpp: --to cuts a piece inside a character where a piece fills its room
- : i + room == n ? n : character_start(p, i + room, i);
+ : i + room;
@ seqconv-convert/convert_file.cpp: --to converts a character cut by a block's end in two halves
- const std::size_t whole = last || n == 0 ? n :
+ const std::size_t whole = true ? n :
@ seqconv-convert/convert_file.cpp: --to on a byte-order mark alone takes two of its bytes, and the third goes out
- n = std::max(whole, i);
+ n = whole;
@ seqconv-convert/convert_file.cpp: --to's look first takes a character cut by a block's end for one the page lacks
- if (k == 0 && !last && n - i < 4)\n            break;
+ if (false)\n            break;
@ seqconv-convert/convert_file.cpp: --to takes a C1 control for a byte the page leaves undefined
- read_back(page, how == UNDAMAGE);
+ read_back(page, true);
@ seqconv-convert/convert_file.cpp: --to counts each character the page lacks once
- ++missing.kept[k].times;\n
+ \n
@ seqconv-convert/convert_file.cpp: --to's columns count bytes, not characters
- ++at->line, at->column = 1;\n        else\n            ++at->column;\n        i += static_cast<std::size_t>(k > 0 ? k : 1);
+ ++at->line, at->column = 1;\n        else\n            at->column += static_cast<unsigned>(k);\n        i += static_cast<std::size_t>(k > 0 ? k : 1);
@ output/output_file.cpp: the temporary file is named from the start, and kill -9 leaves it behind
-     if (unnamed_files_can_be_named()) {
+     if (false && unnamed_files_can_be_named()) {
@ output/output_file.cpp: an unnamed temporary file is never named for the rename
- if (out->way == OUTPUT_REPLACE && out->unnamed) {
+ if (false) {
@ seqconv-convert/convert_file.cpp: a result in place whose folder's flush failed is said not written
- fail(out, finished == OUTPUT_CANNOT_SYNC_FOLDER ?
+ fail(out, false ?
@ seqconv-convert/convert_file.cpp: standard input is held in memory however long it is
- if (error == 0 && in_memory && kept + got > SPOOL_IN_MEMORY) {
+ if (false) {
@ seqconv-convert/convert_file.cpp: what memory held of standard input is not moved to the temporary file
-             long long from = 0;
+             long long from = kept;
@ seqconv-convert/convert_file.cpp: a file replaced in place gets the time now as its modification time
- if (job->where == IN_PLACE && !job->touch && !give_modification_time(output_file.fd, fd, before)) {
+ if (false) {
@ seqconv-convert/main.cpp: --touch is taken and does nothing
-             job.touch = true;
+             (void)0;
@ seqconv-convert/convert_file.cpp: a file written where it stands is read as it is written over, not from its copy
- pass(copy >= 0 ? copy : fd, copy >= 0 ? 0 : start, how, true, &check);
+ pass(fd, start, how, true, &check);
@ seqconv-convert/convert_file.cpp: the copy of a file written where it stands is left in the temporary folder
-     if (!job->backup)\n        unlink(old_copy);\n}
+ }
@ seqconv-convert/convert_file.cpp: a file whose writing where it stands failed is not put back
- if (out->result == RESULT_FAILED && put_back(job->input, copy, before)) {
+ if (false) {
@ output/write_output.cpp: a file written in place is cut at each write, not once
- if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0) {
+ if (out->way == OUTPUT_IN_PLACE && ftruncate(out->fd, 0) != 0) {
@ output/output_file.cpp: a file written in place with nothing keeps its old content
- leaves it.)\n    if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0)
+ leaves it.)\n    if (false)
@ seqconv-convert/main.cpp: a folder that cannot be read is neither said in its turn nor reported
-         run(path);  // (its open fails
+         (void)path;  // (its open fails
@ seqconv-convert/convert_file.cpp: a failed read of standard input is said as a failure to keep it
- *what = got < 0 ? "cannot read" : *what;
+ *what = *what;
@ seqconv-convert/main.cpp: a progress line for a run under a second
- if (!progress_wanted || elapsed < 1 ||
+ if (!progress_wanted || elapsed < 0 ||
@ seqconv-convert/convert_file.cpp: a file put back after a failed writing where it stands gets the time now
- flush_file(fd) == 0 && give_modification_time(fd, -1, before);
+ flush_file(fd) == 0;
@ seqconv/convert.cpp: the lanes cut at lane breaks never run, for any table (a forced test of them tests nothing)
- if (!kernel_of(kernel))
+ if (!kernel_of(kernel) || kernel == KERNEL_LANES_AT_BREAKS)
@ seqconv-check/table_check.cpp: a pattern holding a NUL is said to be written up to it, as a replacement is
- if (i % 2 == 0) {\n            report("%s", " holds a NUL: seqconv writes it as ");
+ if (true) {\n            report("%s", " holds a NUL: seqconv writes it as ");
@ cmake/uninstall.cmake: uninstall leaves the tables' folder, empty
- if(name STREQUAL "seqconv" OR name STREQUAL "textfilters")
+ if(name STREQUAL "textfilters")
@ cmake/uninstall.cmake: uninstall leaves the documents' folder inside the project's
- if(folder MATCHES "/textfilters/docs$")
+ if(folder MATCHES "/textfilters/doc$")
@ man/seqconv-guess.1.in: seqconv-guess(1) leaves txtclean out of SEE ALSO
- .BR seqconv\-table (1),\n.BR txtclean (1)
+ .BR seqconv\-table (1)
@ seqconv-convert/convert_file.cpp: a UTF-8 file written where it stands is copied and rewritten though its bytes stay
- if (how == KEEP && sink.in_place && !keeping_changes(fd, start, &check)) {
+ if (false) {
@ seqconv-convert/convert_file.cpp: an empty file written where it stands is taken for changed, and written over
-     const bool changed = sink.changed;\n    sink.discard = false;
+     const bool changed = sink.changed || sink.bytes == 0;\n    sink.discard = false;
@ seqconv-convert/convert_file.cpp: the look at a UTF-8 file written where it stands leaves its byte-order mark told
-     sink.discard = false;\n    start_sink();
+     sink.discard = false;
@ seqconv-convert/convert_file.cpp: --to writes a byte-order mark through the table
-     std::size_t i = 0;\n    if (*offset == 0 && n >= 3 && std::memcmp(p, BOM, 3) == 0)\n        i = 3;
+     std::size_t i = 0;\n    if (false)\n        i = 3;
@ seqconv-convert/workers.cpp: more files are given ahead of the first not told than the window holds
-     while (given - told == WINDOW || !(w = idle_worker())) {
+     while (!(w = idle_worker())) {
@ seqconv-convert/workers.cpp: a worker keeps the other workers' pipes open, and the last ones never end
-         for (const Worker &other : workers)\n            if (other.pid > 0)\n                close(other.to), close(other.from);\n
+ \n
@ seqconv/step_cache.h: the slots of a table's states are counted one short (its last state's tile not cleared for the next table)
- inline unsigned slots_taken(unsigned count) { return count > 0 ? slot_of_state(count - 1) + 1 : 0; }
+ inline unsigned slots_taken(unsigned count) { return count > 0 ? slot_of_state(count - 1) : 0; }
@ seqconv/convert.cpp: the conversion reads on after a write failed (yes | seqconv >/dev/full never ends)
- for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {\n        std::size_t take
+ for (std::size_t n; (n = text_peek(in, &p)) > 0;) {\n        std::size_t take
@ txtclean/clean_stream.cpp: txtclean reads on after a write failed
- for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {\n        mark_buffer
+ for (std::size_t n; (n = text_peek(in, &p)) > 0;) {\n        mark_buffer
@ txtclean/clean_stream.cpp: a UTF-8 line with no end is read on after a write failed
-     while (!out->error) {\n        // What a piece left
+     while (true) {\n        // What a piece left
@ textstream/platform.cpp: a closed standard output is not held, so the next file opened takes its number (seqconv-convert's kept input then gets the result)
-             open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
+             (void)0;
@ seqconv-guess/main.cpp: the files are read on after a write failed
- for (int i = optind; i < argc && !std::ferror(stdout); ++i)
+ for (int i = optind; i < argc; ++i)
@ seqconv-check/main.cpp: the inputs are read on after a write failed
- for (int i = optind; i < argc && !std::ferror(stdout); ++i)
+ for (int i = optind; i < argc; ++i)
@ seqconv-check/main.cpp: standard input is read after a write failed
-         if (!std::ferror(stdout))\n            status = worst(status, check_file("-", show));
+         if (true)\n            status = worst(status, check_file("-", show));
@ textstream/translate.cpp: the CR blocks run while a block's pieces may be copied from up to 63 bytes past the bytes read
- while (going && r + 128 < n) {
+ while (going && r + 64 < n) {
@ seqconv/kernel_runs.cpp: the rest of a block after a stop is copied two blocks long (read past the piece's slack, written past its room)
- std::memcpy(q, p, WIDTH);\n            else
+ std::memcpy(q, p, 2 * WIDTH);\n            else
@ txtclean/mark_buffer.cpp: a code page's letters are marked one group past the buffer (read past the stream's slack)
- for (std::size_t w = 0; code_page && form != FORM_AVX2 && w < groups; ++w) {
+ for (std::size_t w = 0; code_page && form != FORM_AVX2 && w <= groups; ++w) {
@ seqconv-guess/file_counts.cpp: the ASCII sample takes a byte more than its 64 KiB
- const std::size_t room = c->bytes < ASCII_SAMPLE ? static_cast<std::size_t>(ASCII_SAMPLE - c->bytes) : 0;
+ const std::size_t room = c->bytes < ASCII_SAMPLE ? static_cast<std::size_t>(ASCII_SAMPLE + 1 - c->bytes) : 0;
@ seqconv-guess/file_counts.cpp: the ASCII sample ends at half its size
- const std::size_t room = c->bytes < ASCII_SAMPLE ? static_cast<std::size_t>(ASCII_SAMPLE - c->bytes) : 0;
+ const std::size_t room = c->bytes < ASCII_SAMPLE / 2 ? static_cast<std::size_t>(ASCII_SAMPLE / 2 - c->bytes) : 0;
@ seqconv-guess/page_scores.cpp: each letter pair French writes weighs an eighth of a bit more for it
- by_language[pair_entries[e].language] += count * pair_entries[e].above;
+ by_language[pair_entries[e].language] += count * pair_entries[e].above + (pair_entries[e].language == 5);
@ seqconv-guess/page_scores.cpp: the ASCII pairs weigh an eighth of a bit more for every language
- ascii_by_language[l] = ascii / ASCII_SHARE;
+ ascii_by_language[l] = ascii / ASCII_SHARE + 1;
@ seqconv-guess/page_scores.cpp: of languages whose pairs weigh alike, the last is taken
- if (s->language < 0 || by_language[l] > best) {
+ if (s->language < 0 || by_language[l] >= best) {
@ textstream/platform.cpp: a closed standard input is held readable, so it reads as empty
- open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
+ open("/dev/null", O_RDONLY);
@ seqconv/convert.cpp: a piece's open sequence at its end is written but not counted
- *written = static_cast<std::size_t>(q - out) + static_cast<std::size_t>(k->held_count[s]);
+ *written = static_cast<std::size_t>(q - out);
@ textstream/translate.cpp: the byte after a CR that ended the last block is taken from the source's own block, not the one given
-         note_cr(s, raw, r, n, w);\n        buf[w++] = raw[r++];
+         note_cr(s, raw, r, n, w);\n        buf[w++] = s->raw[r++];
@ seqconv-check/input_check.cpp: a lone CR found only at the input's end gets no place
-         pass->first_lone_cr = pass->at_end;
+         (void)0;
@ seqconv-guess/page_scores.cpp: a page with no letter pairs gets the worst language's ASCII weight, not the best
- ascii_best = *std::max_element(
+ ascii_best = *std::min_element(
@ seqconv/convert.cpp: a piece is converted by a kernel the table does not allow
-     if (!kernel_usable(plan, kernel))\n        return CONVERT_KERNEL_UNUSABLE;\n    const Kernel convert_chunk = kernel_of(kernel);\n    unsigned char *q = out;
+     const Kernel convert_chunk = kernel_of(kernel);\n    unsigned char *q = out;
@ seqconv-check/input_check.cpp: the guesser's counts are not started anew for each input
- start_check(utf8_patterns, utf8_output, reading != nullptr);
+ start_check(utf8_patterns, utf8_output, false);
EOF

python3 - "$work" "$work/src" "$build" "$work/mutations" <<'PY'
import concurrent.futures, os, shutil, subprocess, sys, threading, time
work, src, build, listing = sys.argv[1:]
started = time.time()
mutations = []
for line in open(listing, encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("@ "):
        path, what = line[2:].split(": ", 1)
        mutations.append([path, what, None, None])
    elif line.startswith("- "):
        mutations[-1][2] = line[2:].replace("\\n", "\n")
    elif line.startswith("+ "):
        mutations[-1][3] = line[2:].replace("\\n", "\n")
only = [p for p in os.environ.get("MUTANTS_ONLY", "").split(",") if p]
if only:
    mutations = [m for m in mutations if any(m[0].startswith(p) for p in only)]
# Every mutation must still apply before any is run.
for path, what, old, new in mutations:
    count = open(os.path.join(src, path), encoding="utf-8").read().count(old)
    if count != 1:
        print("mutants.sh: %s: the text to break is there %d times, not once: %s" % (path, count, what))
        sys.exit(2)
tests = ["-R", os.environ["MUTANTS_TESTS"]] if os.environ.get("MUTANTS_TESTS") else []
# The mutations of the folders whose slow tests run first take longest:
# they go first, so that no worker is left with one of them at the end.
SLOW_FIRST = ("seqconv-convert/", "cmake/", "man/")
mutations.sort(key=lambda m: not m[0].startswith(SLOW_FIRST))
# Workers, each with a copy of the sources and a build of its own: a
# third of the processors' count, each running its tests on a third.
cpus = os.cpu_count() or 2
workers = max(1, min(int(os.environ.get("MUTANTS_WORKERS", max(1, cpus // 3))), len(mutations) or 1))
per_worker = str(max(1, cpus // workers))
trees = [(src, build)]
for k in range(1, workers):
    tree_src, tree_build = os.path.join(work, "src%d" % k), os.path.join(work, "build%d" % k)
    shutil.copytree(src, tree_src, symlinks=True)
    trees.append((tree_src, tree_build))
    if subprocess.run(["cmake", "-S", tree_src, "-B", tree_build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                       "-DFILTERS_SLOW_TEST_TIMEOUT=150"],
                      capture_output=True).returncode != 0 or \
       subprocess.run(["cmake", "--build", tree_build], capture_output=True).returncode != 0:
        print("mutants.sh: cannot make the build of worker %d" % k)
        sys.exit(2)
free = list(range(workers))
lock = threading.Lock()

def tests_pass(tree_build, option, labels):
    """The tests with (-L) or without (-LE) a label matching labels."""
    return subprocess.run(["ctest", "--test-dir", tree_build, "-j", per_worker, "--stop-on-failure",
                           "--no-tests=ignore", option, labels] + tests, capture_output=True).returncode == 0

def run(mutation):
    path, what, old, new = mutation
    with lock:
        k = free.pop()
    tree_src, tree_build = trees[k]
    file = os.path.join(tree_src, path)
    text = open(file, encoding="utf-8").read()
    open(file, "w", encoding="utf-8").write(text.replace(old, new))
    began = time.time()
    try:
        built = subprocess.run(["cmake", "--build", tree_build], capture_output=True).returncode == 0
        # The slow tests labelled with the mutated file's folder first (for
        # the folders whose mutations only they catch), then the quick
        # ones, then every slow one only for a mutation those let live:
        # most mutations are caught in the first seconds.
        caught = not built or not (tests_pass(tree_build, "-L", "^%s$" % path.split("/")[0]) and
                                   tests_pass(tree_build, "-LE", "slow") and tests_pass(tree_build, "-L", "slow"))
    finally:
        open(file, "w", encoding="utf-8").write(text)
        with lock:
            free.append(k)
    with lock:
        if built:
            print("%-8s %s: %s (%d s)" % ("killed" if caught else "SURVIVED", path, what, time.time() - began),
                  flush=True)
        else:
            print("mutants.sh: %s: the mutation does not build: %s" % (path, what), flush=True)
    return built, caught

with concurrent.futures.ThreadPoolExecutor(workers) as pool:
    results = list(pool.map(run, mutations))
killed = sum(1 for built, caught in results if built and caught)
unbuilt = sum(1 for built, caught in results if not built)
minutes, seconds = divmod(int(time.time() - started), 60)
print("%d of %d killed, by %d workers in %d min %02d s" % (killed, len(mutations), workers, minutes, seconds))
for tree_src, tree_build in trees:
    subprocess.run(["cmake", "--build", tree_build], capture_output=True)
sys.exit(2 if unbuilt else 0 if killed == len(mutations) else 1)
PY
