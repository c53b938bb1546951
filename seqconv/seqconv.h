// seqconv: rewrites byte sequences of a text stream by a conversion table.
#ifndef SEQCONV_SEQCONV_H
#define SEQCONV_SEQCONV_H

#include "table_format.h"
#include "textstream.h"

// Bytes held for an open sequence: a sequence is decided by its 7th byte
// at the latest (a pattern has at most 7), so at most 6 are ever held.
constexpr int HELD_MAX = WORD_MAX - 1;

// One (replacement, pattern) pair. Each field is a NUL-terminated word,
// zero-filled after it: matching compares all 8 bytes of a pattern.
struct TableEntry {
    unsigned char replacement[FIELD_SIZE];
    unsigned char pattern[FIELD_SIZE];
};

struct ConversionTable {
    TableEntry entry[TABLE_CAPACITY];
    int entry_count;  // records filled, the partial last one included
};

extern ConversionTable conversion_table;

// The length of a field's word: its bytes before the first NUL.
inline int field_length(const unsigned char *field)
{
    int n = 0;
    while (n < WORD_MAX && field[n])
        ++n;
    return n;
}

// --- Loading the table -------------------------------------------------

constexpr int LOAD_OK = 0;
constexpr int LOAD_WORD_TOO_LONG = -1;
constexpr int LOAD_TOO_MANY = -2;
constexpr int LOAD_READ_ERROR = -3;

// Fills conversion_table from the words of a table stream, in pairs,
// replacement first. Returns LOAD_OK or one of the failures above.
int load_table(TextSource *table);

// What seqconv writes to standard output, in place of the converted text,
// when it has no table to convert by (the table's name follows all but
// the last), as its users have always met them.
constexpr char STARTUP_CANNOT_OPEN[] = "\n couldn't open ";
constexpr char STARTUP_WORD_TOO_LONG[] = "\n table word longer than " TABLE_SPELLED(TABLE_WORD_MAX) " bytes in ";
constexpr char STARTUP_TOO_MANY[] = "\n table has more than " TABLE_SPELLED(TABLE_RECORDS_MAX) " entries in ";
constexpr char STARTUP_CANNOT_READ[] = "\n couldn't read ";
constexpr char STARTUP_NO_TABLE[] = "can't find SEQCONVTAB env-string.";
constexpr const char *SEQCONV_STARTUP_MESSAGES[] = {STARTUP_CANNOT_OPEN, STARTUP_WORD_TOO_LONG, STARTUP_TOO_MANY,
                                                    STARTUP_CANNOT_READ, STARTUP_NO_TABLE};

// --- Matching ----------------------------------------------------------

constexpr int MATCH_PENDING = -1;
constexpr int MATCH_NONE = -255;

struct PendingBytes {
    unsigned char byte[HELD_MAX];  // the open sequence
};

// An open sequence: the bytes held and the records they have ruled out.
struct MatchState {
    PendingBytes held;
    int pending_count;                        // bytes held, 0 between sequences
    unsigned char eliminated[TABLE_CAPACITY]; // 1: record can no longer match
};

// Starts a sequence: nothing held, every record live.
void match_reset(MatchState *m);

// Decides on byte c after the bytes m holds. Returns the index of the
// record that fires, MATCH_PENDING (the record that decides needs more
// bytes) or MATCH_NONE (no record is left, or 7 bytes would be held: the
// held bytes and c go out unchanged). Leaves m ready for the next byte in
// every outcome: holding c too after MATCH_PENDING, holding nothing
// after the others.
int match_step(MatchState *m, unsigned char c);

// --- Converting --------------------------------------------------------

// Converts in to out until in ends or out fails, by the decisions of
// match_step, each asked once and kept. Bytes still held at the end of
// the input go out unchanged.
void convert_stream(TextSource *in, TextSink *out);

// The kernels that convert_stream's dispatcher picks from, chunk by chunk
// (the account is in plan.h); a test may force one on every chunk. The
// one list of them, each by its number and name:
//   chosen           the dispatcher's choice
//   steps            one kept decision per byte
//   lanes            four lanes, cut at lane breaks or by a guess
//   lanes at breaks  four lanes, cut at lane breaks only
//   guessed lanes    four lanes, each after the first guessed
//   runs             runs of plain bytes, stops by table
//   runs (SSE2)      the same, stops by SSE2 (built where SSE2 is)
//   map              each byte by state 0's decision (no byte opens a sequence)
//   map (SSE2)       the same, blocks with no stop copied whole
//   pairs            two bytes a look-up (no sequences, short outputs)
//   pairs (SSE2)     the same, blocks with no stop copied whole
#define SEQCONV_KERNELS(K)                        \
    K(KERNEL_CHOSEN, "chosen")                    \
    K(KERNEL_STEPS, "steps")                      \
    K(KERNEL_LANES, "lanes")                      \
    K(KERNEL_LANES_AT_BREAKS, "lanes at breaks")  \
    K(KERNEL_GUESSED_LANES, "guessed lanes")      \
    K(KERNEL_RUNS, "runs")                        \
    K(KERNEL_RUNS_SSE2, "runs (SSE2)")            \
    K(KERNEL_MAP, "map")                          \
    K(KERNEL_MAP_SSE2, "map (SSE2)")              \
    K(KERNEL_PAIRS, "pairs")                      \
    K(KERNEL_PAIRS_SSE2, "pairs (SSE2)")          \
    K(KERNEL_WIDE_RUNS_SSE2, "wide runs (SSE2)")

#define SEQCONV_KERNEL_NUMBER(number, name) number,
enum KernelNumber : int { SEQCONV_KERNELS(SEQCONV_KERNEL_NUMBER) KERNEL_COUNT };
#undef SEQCONV_KERNEL_NUMBER

// The kernel's name ("runs (SSE2)"), or nullptr for no kernel.
const char *kernel_name(int kernel);

constexpr int CONVERT_OK = 0;
constexpr int CONVERT_KERNEL_UNUSABLE = -1;  // not built, or not for this table: nothing done

// convert_stream with the given kernel on every chunk.
int convert_stream_with(TextSource *in, TextSink *out, int kernel);

// The number of matcher states (open sequences) the last convert_stream
// kept decisions for, the empty sequence included.
int states_made();

// The same conversion with one match_step call per byte: the reference
// that convert_stream must equal byte for byte.
void convert_stepwise(TextSource *in, TextSink *out);

// Pieces of memory converted as convert_stream converts a stream, for a
// command that keeps the bytes of line ends itself (the stream drops CRs,
// ends at 0x1A and writes LF as CR LF): start_pieces makes the loaded
// table's plan; convert_piece converts n bytes into out (room for
// piece_room(n) bytes; PIECE_READ_SLACK bytes of any value after p[n)),
// a sequence still open at the piece's end going out as it came, and
// returns the bytes written. As in the stream, each LF goes out as CR
// LF; a CR or a 0x1A is a byte like another.
void start_pieces();
std::size_t convert_piece(const unsigned char *p, std::size_t n, unsigned char *out);

// convert_piece with the given kernel on every chunk; the bytes written in
// *written. Reads only p[0, n + PIECE_READ_SLACK), writes only
// out[0, piece_room(n)).
int convert_piece_with(const unsigned char *p, std::size_t n, unsigned char *out, int kernel, std::size_t *written);

// The bytes past a piece that a kernel may read (a block of 16 loaded
// whole where the piece ends inside it; their values change nothing):
// the caller's buffer holds them.
constexpr std::size_t PIECE_READ_SLACK = 16;
static_assert(PIECE_READ_SLACK <= TEXT_SLACK, "the text stream's blocks have the room a piece needs");

// The room a piece's output needs: a field a byte (an LF's CR LF among
// them), and past the last one a field and a block of 16 stored whole.
constexpr std::size_t PIECE_OUT_SLACK = 16 + FIELD_SIZE;
constexpr std::size_t piece_room(std::size_t n) { return n * FIELD_SIZE + PIECE_OUT_SLACK; }

#endif
