// Processor forms: the instruction sets a fast routine is written for,
// from the plainest up. Every routine with forms is listed here with the
// forms it has; it runs in the best of them at or below one ceiling, which
// is the best form the processor has, set before main runs, unless the
// environment variable TEXTFILTERS_CPU names a lower one (choose_forms) or
// a test chooses one (use_forms_up_to). A routine reads routine_form and
// never decides for itself.
#ifndef TEXTSTREAM_FORMS_H
#define TEXTSTREAM_FORMS_H

constexpr int FORM_PORTABLE = 0;  // plain C++: any processor
constexpr int FORM_SSE2 = 1;
constexpr int FORM_SSSE3 = 2;
constexpr int FORM_AVX2 = 3;
constexpr int FORM_COUNT = 4;

// "portable", "sse2", "ssse3", "avx2"; nullptr for no form.
const char *form_name(int f);
// The form of that name (ASCII case ignored), or -1.
int form_named(const char *name);
// Whether form f is built into the program and this processor runs it.
bool processor_has(int f);

// The routines with forms, and the forms each has (bit f: form f).
constexpr int ROUTINE_CR_REMOVAL = 0;  // the text streams dropping CRs
constexpr int ROUTINE_MARKS = 1;       // txtclean marking 64 bytes at a time
constexpr int ROUTINE_PACKING = 2;     // txtclean packing a UTF-8 line's output
constexpr int ROUTINE_RUNS = 3;        // seqconv's runs and map by 16-byte blocks
constexpr int ROUTINE_LINE_FEEDS = 4;  // the text streams finding a line's LF
constexpr int ROUTINE_GUESS_COUNTS = 5;  // seqconv-guess's pass by 8, 16 or 32 bytes
constexpr int ROUTINE_POPCOUNT = 6;      // a mask's set bits: by adding, or the instruction (AVX2's processors)
constexpr int ROUTINE_ASCII_RUNS = 7;    // seqconv-check's ASCII runs and their LFs: 8 bytes a word, or 32 by SSE2
constexpr int ROUTINE_COUNT = 8;
extern const unsigned ROUTINE_FORMS[ROUTINE_COUNT];

// The form each routine runs in.
extern int routine_form[ROUTINE_COUNT];

// The set bits of m: the popcnt instruction where the form allows (every
// processor with AVX2 has it), else by adding in the register, not the
// library call a build for any x86-64 makes of __builtin_popcountll.
inline unsigned count_ones(unsigned long long m)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (routine_form[ROUTINE_POPCOUNT] == FORM_AVX2) {
        unsigned long long count;
        __asm__("popcnt %1, %0" : "=r"(count) : "rm"(m) : "cc");
        return static_cast<unsigned>(count);
    }
#endif
    m -= (m >> 1) & 0x5555555555555555ull;
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((m * 0x0101010101010101ull) >> 56);
}

// Sets the ceiling to form f for every routine. Returns 0, or -1 (and
// changes nothing) where the processor lacks f.
int use_forms_up_to(int f);
// The ceiling in use, and the best the processor has.
int forms_ceiling();
int best_processor_form();

// At a program's start: the ceiling TEXTFILTERS_CPU names, if it is set
// and not empty. Returns 0, or -1 after one line on standard error for a
// name that is no form or a form this processor lacks.
int choose_forms(char *const *envp, const char *program);

#endif
