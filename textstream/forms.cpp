// The processor forms: what is built, what the processor runs, and the
// form every routine added runs in under the ceiling.
#include "forms.h"
#include "textstream.h"

#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define FORMS_X86 1
#endif

namespace {

const char *const NAMES[FORM_COUNT] = {"portable", "sse2", "ssse3", "avx2"};

int ceiling = -1;  // not yet set: the best the processor has (set_ceiling)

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

Routine *added;  // the last routine added; each holds the one before

// The ceiling, the best form the processor has until one is chosen: set
// by whatever asks first, a routine added by a static initializer too.
int set_ceiling()
{
    if (ceiling < 0)
        ceiling = best_processor_form();
    return ceiling;
}

// The best of r's forms at or below the ceiling that the processor runs.
int best_form(const Routine *r)
{
    int best = FORM_PORTABLE;
    for (int g = 0; g <= set_ceiling(); ++g)
        if (r->forms >> g & 1 && processor_has(g))
            best = g;
    return best;
}

}  // namespace

// popcnt came with AVX2's processors (and SSE4.2's): adding, or the instruction.
Routine popcount{"popcount", 1u << FORM_PORTABLE | 1u << FORM_AVX2, FORM_PORTABLE, nullptr};
namespace {
[[maybe_unused]] const int popcount_added = add_routine(&popcount);
}  // namespace

int add_routine(Routine *r)
{
    r->next = added;
    added = r;
    return r->form = best_form(r);
}

const Routine *routines() { return added; }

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

bool processor_has(int f)
{
#if defined(FORMS_X86)
    __builtin_cpu_init();  // (a routine may be added before anything else of this file is set)
#endif
    return f >= 0 && f < FORM_COUNT && runs(f);
}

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
    for (Routine *r = added; r; r = r->next)
        r->form = best_form(r);
    return 0;
}

int forms_ceiling() { return set_ceiling(); }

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
