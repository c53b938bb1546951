// Processor forms: the instruction sets a fast routine is written for,
// from the plainest up. Each module declares its routines with forms
// itself (a Routine: the forms it has, usually from a table of its
// functions by form); every routine runs in the best of them at or below
// one ceiling, which is the best form the processor has, set before main
// runs, unless the environment variable TEXTFILTERS_CPU names a lower one
// (choose_forms) or a test chooses one (use_forms_up_to). A routine reads
// its Routine's form and never decides for itself.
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

// A routine with forms: its name (for the tests), the forms it has (bit
// f: form f) and the one it runs in, which the ceiling sets for every
// routine at once. A module makes each of its routines a static Routine
// and adds it before main runs (add_routine, from a static initializer).
struct Routine {
    const char *name;
    unsigned forms;
    int form;       // the best of forms at or below the ceiling that the processor runs
    Routine *next;  // the next routine added
};

// Adds r to the routines the ceiling sets, its form chosen now. Returns
// r->form.
int add_routine(Routine *r);
// The routines added, the last first.
const Routine *routines();

// The forms a table of a routine's functions by form has: bit f where
// table[f] is one.
template <typename Function> constexpr unsigned forms_of(Function const (&table)[FORM_COUNT])
{
    unsigned forms = 0;
    for (int f = 0; f < FORM_COUNT; ++f)
        forms |= table[f] ? 1u << f : 0u;
    return forms;
}

// Counting a mask's set bits, below.
extern Routine popcount;

// The set bits of m: the popcnt instruction where the form allows (every
// processor with AVX2 has it), else by adding in the register, not the
// library call a build for any x86-64 makes of __builtin_popcountll.
inline unsigned count_ones(unsigned long long m)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (popcount.form == FORM_AVX2) {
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
