// Fuzzes seqconv-guess's one pass and its scores on any bytes. Checks: the
// counts the kernels make at once, in every processor form this machine
// has, equal those the plain pass makes a byte at a time, the bytes
// 0x80-0xFF's own counts included; every page is scored, best first; a
// file of any kind gets a name; mojibake is counted at most as many times
// as there are stages.
#include "seqconv_guess.h"
#include "forms.h"
#include "fuzz_check.h"

#include <cstring>

namespace {

FileCounts whole, bytewise;
PageScore ranked[PAGES_MAX];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    start_counts(&bytewise);
    for (std::size_t i = 0; i < size; ++i)
        count_bytes_plainly(&bytewise, data + i, 1);
    for (int f = 0; f < FORM_COUNT; ++f) {
        if (!processor_has(f))
            continue;
        FUZZ_CHECK(use_forms_up_to(f) == 0);
        start_counts(&whole);
        count_bytes(&whole, data, size);
        FUZZ_CHECK(std::memcmp(whole.byte + 0x80, bytewise.byte + 0x80, 0x80 * sizeof whole.byte[0]) == 0);
        FUZZ_CHECK(std::memcmp(whole.lone, bytewise.lone, sizeof whole.lone) == 0);
        FUZZ_CHECK(whole.lone_open == bytewise.lone_open);
        FUZZ_CHECK(whole.nul_even == bytewise.nul_even && whole.nul_odd == bytewise.nul_odd);
    }
    use_forms_up_to(best_processor_form());
    FUZZ_CHECK(whole.bytes == size && bytewise.bytes == size);
    FUZZ_CHECK(whole.high == bytewise.high && whole.controls == bytewise.controls);
    FUZZ_CHECK(whole.utf8_valid == bytewise.utf8_valid);
    FUZZ_CHECK(std::memcmp(whole.pair, bytewise.pair, sizeof whole.pair) == 0);
    FUZZ_CHECK(std::memcmp(whole.repeats, bytewise.repeats, sizeof whole.repeats) == 0);
    FUZZ_CHECK(std::memcmp(whole.ascii_pairs, bytewise.ascii_pairs, sizeof whole.ascii_pairs) == 0);
    FUZZ_CHECK(whole.sample_letters == bytewise.sample_letters && whole.sample_high == bytewise.sample_high);
    FUZZ_CHECK(whole.line_high == bytewise.line_high && whole.line_pair_count == bytewise.line_pair_count);
    const int kind = file_kind(&whole);
    FUZZ_CHECK(kind == file_kind(&bytewise) && kind >= KIND_ASCII && kind <= KIND_CODE_PAGE);
    FUZZ_CHECK(kind_name(kind)[0] != '\0');
    int page = -1, other = -1;
    const int times = mojibake_times(&whole, &page);
    FUZZ_CHECK(times >= 0 && times <= MOJIBAKE_TIMES && times == mojibake_times(&bytewise, &other));
    FUZZ_CHECK(times == 0 || (page == other && page >= 0));
    const int count = rank_pages(&whole, ranked);
    FUZZ_CHECK(count > 0 && count <= PAGES_MAX);
    for (int i = 1; i < count; ++i)
        FUZZ_CHECK(ranked[i - 1].score >= ranked[i].score);
    return 0;
}
