// The conversion of a stream: a plan made from the table, then each chunk
// of the input by the kernel the dispatcher picks (or the one a test
// forces), the state carried from chunk to chunk.
#include "forms.h"
#include "plan.h"

#include <cstring>

// On a page of its own: where its tables fell among the pages moved the
// lanes' time by 5% from one build to the next.
alignas(4096) ConversionPlan conversion_plan;

namespace {

// The pair kernels once enough bytes have been seen: their words made then.
bool pairs_now(ConversionPlan *plan)
{
    // Once the words are made the threshold no longer matters. Callers raise bytes_seen after each
    // chunk, so the switch to pairs falls between two chunks and the state s carries over it.
    const bool pairs = plan->pairs_allowed && (plan->pairs_made || plan->bytes_seen >= PAIRS_AFTER);
    if (pairs && !plan->pairs_made)
        make_pairs(plan);
    return pairs;
}

// Today's choice, per chunk (plan.h, 7), in each form of seqconv's runs
// and map: the plain kernels, or those by 16-byte blocks where the table
// allows them.
unsigned convert_chosen_plainly(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                unsigned char **q)
{
    if (pairs_now(plan))
        return convert_pairs(plan, p, n, s, q);
    // A map kernel ignores s and returns 0, which is right only where no byte opens a sequence.
    if (plan->no_sequences)
        return convert_map(plan, p, n, s, q);
    return convert_lanes(plan, p, n, s, q, SPLIT_AT_BREAKS_OR_GUESS);
}

#if defined(__SSE2__)
unsigned convert_chosen_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                             unsigned char **q)
{
    // This one flag gates the SSE2 forms of pairs, map and runs alike; without it the whole chunk
    // takes the plain choice.
    if (!plan->sse2_runs_allowed)
        return convert_chosen_plainly(plan, p, n, s, q);
    if (pairs_now(plan))
        return convert_pairs_sse2(plan, p, n, s, q);
    if (plan->no_sequences)
        return convert_map_sse2(plan, p, n, s, q);
    // Judged on this chunk's bytes, so neighbouring chunks may go to different kernels. They can
    // be mixed because each takes and returns the same state number.
    const int runs = runs_that_pay_sse2(plan, p, n);
    if (runs == RUNS_OF_16)
        return convert_runs_sse2(plan, p, n, s, q);
    if (runs == RUNS_OF_64)
        return convert_wide_runs_sse2(plan, p, n, s, q);
    return convert_lanes(plan, p, n, s, q, SPLIT_AT_BREAKS_OR_GUESS);
}
#endif

// Indexed by form number, so a form that is not built keeps its place as a null entry rather than
// being left out.
constexpr Kernel CHOICES[FORM_COUNT] = {
    convert_chosen_plainly,
#if defined(__SSE2__)
    convert_chosen_sse2,
#else
    nullptr,
#endif
    nullptr,
    nullptr,
};
Routine runs_and_map{"seqconv's runs and map", forms_of(CHOICES), FORM_PORTABLE, nullptr};
// The constant exists for its initialiser, which registers the routine during static
// initialisation; runs_and_map is defined above it and so is ready by then.
[[maybe_unused]] const int runs_and_map_added = add_routine(&runs_and_map);

unsigned convert_chosen(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q)
{
    // The form is read again at each chunk and must be one whose entry in CHOICES is not null.
    return CHOICES[runs_and_map.form](plan, p, n, s, q);
}

unsigned convert_lanes_or_guess(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                unsigned char **q)
{
    return convert_lanes(plan, p, n, s, q, SPLIT_AT_BREAKS_OR_GUESS);
}

// Here the search for a lane break may run to the end of the chunk, so no lane is guessed. A chunk
// without any break goes whole to the first lane and the other three are empty.
unsigned convert_lanes_at_breaks(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                 unsigned char **q)
{
    return convert_lanes(plan, p, n, s, q, SPLIT_AT_BREAKS);
}

// Cuts at even shares whatever the bytes are: 100 bytes are cut at 25, 50 and 75, and a lane whose
// guessed start proves wrong is corrected afterwards.
unsigned convert_guessed_lanes(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                               unsigned char **q)
{
    return convert_lanes(plan, p, n, s, q, SPLIT_GUESSED);
}

// The pair kernels forced: their words made first.
unsigned convert_pairs_made(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q)
{
    // A forced kernel does not wait for PAIRS_AFTER, but convert_pairs still needs the words;
    // later chunks find them made.
    if (!plan->pairs_made)
        make_pairs(plan);
    return convert_pairs(plan, p, n, s, q);
}

#if defined(__SSE2__)
unsigned convert_pairs_sse2_made(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                 unsigned char **q)
{
    if (!plan->pairs_made)
        make_pairs(plan);
    return convert_pairs_sse2(plan, p, n, s, q);
}
#endif

// The kernel of each number; null where not built.
Kernel kernel_of(int kernel)
{
    switch (kernel) {
    case KERNEL_CHOSEN: return convert_chosen;
    case KERNEL_STEPS: return convert_steps;
    case KERNEL_LANES: return convert_lanes_or_guess;
    case KERNEL_LANES_AT_BREAKS: return convert_lanes_at_breaks;
    case KERNEL_GUESSED_LANES: return convert_guessed_lanes;
    case KERNEL_RUNS: return convert_runs_portable;
    case KERNEL_MAP: return convert_map;
    case KERNEL_PAIRS: return convert_pairs_made;
#if defined(__SSE2__)
    case KERNEL_RUNS_SSE2: return convert_runs_sse2;
    case KERNEL_MAP_SSE2: return convert_map_sse2;
    case KERNEL_PAIRS_SSE2: return convert_pairs_sse2_made;
    case KERNEL_WIDE_RUNS_SSE2: return convert_wide_runs_sse2;
#endif
    // Takes in numbers out of range and, in a build without SSE2, the SSE2 kernels, which
    // kernel_usable then refuses.
    default: return nullptr;
    }
}

bool kernel_usable(const ConversionPlan *plan, int kernel)
{
    if (!kernel_of(kernel))
        return false;
    // With sequences in the table a map kernel would drop the state between bytes and miss every
    // match longer than one byte.
    if ((kernel == KERNEL_MAP || kernel == KERNEL_MAP_SSE2) && !plan->no_sequences)
        return false;
    if ((kernel == KERNEL_PAIRS || kernel == KERNEL_PAIRS_SSE2) && !plan->pairs_allowed)
        return false;
    const bool sse2 = kernel == KERNEL_RUNS_SSE2 || kernel == KERNEL_MAP_SSE2 || kernel == KERNEL_PAIRS_SSE2 ||
                      kernel == KERNEL_WIDE_RUNS_SSE2;
    return !sse2 || plan->sse2_runs_allowed;
}

}  // namespace

int convert_stream_with(TextSource *in, TextSink *out, int kernel)
{
    ConversionPlan *plan = &conversion_plan;
    // The plan comes first because kernel_usable reads the flags it sets.
    make_plan(plan);
    if (!kernel_usable(plan, kernel))
        return CONVERT_KERNEL_UNUSABLE;
    const Kernel convert_chunk = kernel_of(kernel);
    unsigned s = 0;
    const unsigned char *p;
    // The sink's error is tested before the peek, so nothing more is read once output has failed.
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        std::size_t take = n < CHUNK ? n : CHUNK;
        // The kernel is given no output limit, so room for the chunk's largest output must be
        // reserved beforehand; q comes back at the end of what was written.
        unsigned char *q = text_reserve(out, out_room(take));
        s = convert_chunk(plan, p, take, s, &q);
        plan->bytes_seen += take;
        text_commit(out, q);
        text_skip(in, take);
    }
    // A sequence still open at the end of the input never completes: its
    // bytes go out as they came.
    const StepCache *k = &plan->cache;
    // With a pattern "abc" and input ending in "ab", the state s stands for the held "ab", which
    // is written here.
    text_write(out, k->held[s].byte, static_cast<std::size_t>(k->held_count[s]));
    return CONVERT_OK;
}

void convert_stream(TextSource *in, TextSink *out) { convert_stream_with(in, out, KERNEL_CHOSEN); }

const char *kernel_name(int kernel)
{
// The list's number is dropped and names land by position, so the list must be in the order of the
// kernel numbers.
#define SEQCONV_KERNEL_NAME(number, name) name,
    static const char *const NAMES[KERNEL_COUNT] = {SEQCONV_KERNELS(SEQCONV_KERNEL_NAME)};
#undef SEQCONV_KERNEL_NAME
    return kernel >= 0 && kernel < KERNEL_COUNT ? NAMES[kernel] : nullptr;
}

int states_made() { return conversion_plan.cache.state_count; }

// Converts byte by byte through match_step, using neither the plan nor its cached decisions.
void convert_stepwise(TextSource *in, TextSink *out)
{
    static MatchState m;
    // The matcher is static and keeps its state from the call before, hence the reset.
    match_reset(&m);
    for (int c; !out->error && (c = text_getc(in)) != TEXT_END;) {
        // Copied before match_step changes m. With "ab" held for "abc" and an "x" arriving,
        // MATCH_NONE writes "ab" and then "x".
        const PendingBytes held = m.held;  // a failed sequence: these, then c
        const std::size_t held_count = static_cast<std::size_t>(m.pending_count);
        const unsigned char byte = static_cast<unsigned char>(c);
        const int r = match_step(&m, byte);
        if (r == MATCH_NONE) {
            text_write(out, held.byte, held_count);
            text_write(out, &byte, 1);
        } else if (r >= 0) {
            // A result of 0 or more is the index of the matched entry. Any other negative result
            // writes nothing yet, as the byte may still belong to a sequence.
            const unsigned char *replacement = conversion_table.entry[r].replacement;
            text_write(out, replacement, static_cast<std::size_t>(field_length(replacement)));
        }
    }
    text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
}

// Must run before the first piece, since convert_piece_with uses the plan as it finds it. Later
// pieces share that plan, its cached states and its byte count.
void start_pieces() { make_plan(&conversion_plan); }

std::size_t convert_piece(const unsigned char *p, std::size_t n, unsigned char *out)
{
    std::size_t written = 0;
    // The result can be ignored: KERNEL_CHOSEN passes every test in kernel_usable.
    convert_piece_with(p, n, out, KERNEL_CHOSEN, &written);
    return written;
}

// Each piece stands alone: it starts in state 0 and writes out its held bytes at the end, so a
// sequence split between two pieces is not matched. The caller must provide enough room at out, as
// no size is passed.
int convert_piece_with(const unsigned char *p, std::size_t n, unsigned char *out, int kernel, std::size_t *written)
{
    ConversionPlan *plan = &conversion_plan;
    *written = 0;
    if (!kernel_usable(plan, kernel))
        return CONVERT_KERNEL_UNUSABLE;
    const Kernel convert_chunk = kernel_of(kernel);
    unsigned char *q = out;
    unsigned s = 0;
    for (std::size_t at = 0; at < n;) {
        const std::size_t take = n - at < CHUNK ? n - at : CHUNK;
        s = convert_chunk(plan, p + at, take, s, &q);
        plan->bytes_seen += take;
        at += take;
    }
    const StepCache *k = &plan->cache;
    // q is not moved past these last bytes, so their count is added separately to the total below.
    std::memcpy(q, k->held[s].byte, static_cast<std::size_t>(k->held_count[s]));
    *written = static_cast<std::size_t>(q - out) + static_cast<std::size_t>(k->held_count[s]);
    return CONVERT_OK;
}
