// Fuzzes seqconv-check's reading of a table file and of an input, in the
// format of fuzz_seqconv: the first two bytes give the length of the table
// file that follows; the rest is the input. Checks: the table's findings
// are made without fault, and an input's report is the same whether what
// cannot be reported is passed over or every byte goes by its decision.
#include "seqconv_check.h"
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TextSource source;
TableWords words;
constexpr std::size_t INPUT_MAX = 1 << 20;

std::string checked(const uint8_t *data, std::size_t size, bool pass_over, InputReport *r)
{
    char *text = nullptr;
    std::size_t length = 0;
    std::FILE *findings = open_memstream(&text, &length);
    FUZZ_CHECK(findings != nullptr);
    report_into(findings);
    check_passes_over(pass_over);
    text_open_mem(&source, data, size);
    *r = InputReport{};
    check_input("in", &source, -1, fields_are_utf8(true), fields_are_utf8(false), nullptr, SHOW_ALL, r);
    check_passes_over(true);
    report_into(nullptr);
    std::fclose(findings);
    std::string shown(text, length);
    std::free(text);
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < 2 || size > INPUT_MAX)
        return 0;
    const FuzzParts in = split_fuzz_input(data, size);
    const uint8_t *table = in.table, *stream = in.stream;
    const std::size_t table_size = in.table_size, stream_size = in.stream_size;

    text_open_mem(&source, table, table_size);
    FUZZ_CHECK(read_table_words(&source, &words) == TABLE_READ_OK);
    text_open_mem(&source, table, table_size);
    const int loaded = load_table(&source);
    report_to(false);
    report_table("t", &words, loaded, SHOW_NOTHING);
    if (loaded != LOAD_OK)
        return 0;

    InputReport every{}, passed{};
    const std::string want = checked(stream, stream_size, false, &every);
    FUZZ_CHECK(checked(stream, stream_size, true, &passed) == want);
    FUZZ_CHECK(every.unconverted == passed.unconverted && every.distinct == passed.distinct &&
               every.other_findings == passed.other_findings);
    return 0;
}
