// The plain kernel: one kept decision per byte, each row filled the first
// time its state is met. The other kernels must equal it byte for byte.
#include "plan.h"

unsigned convert_steps(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q)
{
    std::size_t row = row_of_state(s);
    unsigned char *out = *q;
    for (const unsigned char *end = p + n; p < end; ++p)
        step_filling_row(&plan->cache, *p, out, row);
    *q = out;
    return state_of_row(static_cast<unsigned>(row));
}
