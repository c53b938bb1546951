// The processor forms: what is built, what the processor runs, and the
// form every routine runs in under the ceiling.
#include "forms.h"
#include "textstream.h"

#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define FORMS_X86 1
#endif

const unsigned ROUTINE_FORMS[ROUTINE_COUNT] = {
    1u << FORM_PORTABLE | 1u << FORM_SSE2 | 1u << FORM_AVX2,  // CR removal: bytes, 64-byte blocks by 16 or 32
    1u << FORM_PORTABLE | 1u << FORM_SSE2 | 1u << FORM_AVX2,  // marks: byte by byte, 16 or 32 bytes a compare
    1u << FORM_PORTABLE | 1u << FORM_SSSE3,                   // packing: byte by byte, 8 bytes a shuffle
    1u << FORM_PORTABLE | 1u << FORM_SSE2,                    // runs and map: by the table, or by blocks
    1u << FORM_PORTABLE | 1u << FORM_SSE2,                    // a line's LF: memchr, or the first 128 bytes at once
    1u << FORM_PORTABLE | 1u << FORM_SSE2 | 1u << FORM_AVX2,  // guess counts: the places to count by 8, 16 or 32 bytes
    1u << FORM_PORTABLE | 1u << FORM_AVX2,                    // popcount: adding, or the instruction
    1u << FORM_PORTABLE | 1u << FORM_SSE2,                    // ASCII runs: 8-byte words, or 32 bytes by SSE2
};

int routine_form[ROUTINE_COUNT];

namespace {

const char *const NAMES[FORM_COUNT] = {"portable", "sse2", "ssse3", "avx2"};

int ceiling = FORM_PORTABLE;

bool runs(int f)
{
    switch (f) {
    case FORM_PORTABLE:
        return true;
#if defined(__SSE2__)
    case FORM_SSE2:
        return true;
#endif
#if defined(FORMS_X86)
    case FORM_SSSE3:
        return __builtin_cpu_supports("ssse3");
    case FORM_AVX2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

// Before main: the best the processor has.
[[maybe_unused]] const int set_at_start = (__builtin_cpu_init(), use_forms_up_to(best_processor_form()));

}  // namespace

const char *form_name(int f) { return f >= 0 && f < FORM_COUNT ? NAMES[f] : nullptr; }

int form_named(const char *name)
{
    for (int f = 0; f < FORM_COUNT; ++f) {
        const char *after = name ? after_ascii_prefix(name, NAMES[f]) : nullptr;
        if (after && *after == '\0')
            return f;
    }
    return -1;
}

bool processor_has(int f) { return f >= 0 && f < FORM_COUNT && runs(f); }

int best_processor_form()
{
    int best = FORM_PORTABLE;
    for (int f = 0; f < FORM_COUNT; ++f)
        if (processor_has(f))
            best = f;
    return best;
}

int use_forms_up_to(int f)
{
    if (!processor_has(f))
        return -1;
    ceiling = f;
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        routine_form[r] = FORM_PORTABLE;
        for (int g = 0; g <= f; ++g)
            if (ROUTINE_FORMS[r] >> g & 1 && processor_has(g))
                routine_form[r] = g;
    }
    return 0;
}

int forms_ceiling() { return ceiling; }

int choose_forms(char *const *envp, const char *program)
{
    const char *name = find_env_value(envp, "TEXTFILTERS_CPU");
    if (!name || !*name)
        return 0;
    const int f = form_named(name);
    if (f < 0) {
        report_error_text(program, "unknown processor form in TEXTFILTERS_CPU (portable, sse2, ssse3, avx2)", name);
        return -1;
    }
    if (use_forms_up_to(f) != 0) {
        report_error_text(program, "this processor lacks the form TEXTFILTERS_CPU names", name);
        return -1;
    }
    return 0;
}
