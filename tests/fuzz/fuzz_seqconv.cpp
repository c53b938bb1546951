// Fuzzes the table loader and the conversion. The input's first two bytes
// give the length of the table file that follows; the rest is the stream.
// Checks: both conversions, and every kernel forced, give the same bytes,
// and where no pattern of the table occurs in the stream, the output is
// the stream with only the text-stream rules applied.
#include "seqconv.h"
#include "fuzz_check.h"
#include "text_model.h"

#include <cstring>
#include <string>

namespace {

TextSource source;
TextSink sink;
constexpr std::size_t INPUT_MAX = 1 << 20;
unsigned char area[8 * INPUT_MAX + 64];

std::string convert(void (*how)(TextSource *, TextSink *), const uint8_t *data, std::size_t size)
{
    text_open_mem(&source, data, size);
    text_sink_mem(&sink, area, sizeof area);
    how(&source, &sink);
    FUZZ_CHECK(text_flush(&sink) == 0);
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

bool some_pattern_occurs(const std::string &cooked)
{
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        const unsigned char *pattern = conversion_table.entry[j].pattern;
        std::size_t n = strnlen(reinterpret_cast<const char *>(pattern), FIELD_SIZE);
        if (n > 0 && cooked.find(reinterpret_cast<const char *>(pattern), 0, n) != std::string::npos)
            return true;
    }
    return false;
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
    int loaded = load_table(&source);
    FUZZ_CHECK(conversion_table.entry_count >= 0 && conversion_table.entry_count <= TABLE_CAPACITY);
    if (loaded != LOAD_OK)
        return 0;
    FUZZ_CHECK(conversion_table.entry_count >= 1);
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        FUZZ_CHECK(conversion_table.entry[j].pattern[WORD_MAX] == 0);
        FUZZ_CHECK(conversion_table.entry[j].replacement[WORD_MAX] == 0);
    }

    std::string fast = convert(convert_stream, stream, stream_size);
    std::string stepwise = convert(convert_stepwise, stream, stream_size);
    FUZZ_CHECK(fast == stepwise);
    // Every kernel the table allows, forced on every chunk.
    for (int kernel = 0; kernel < KERNEL_COUNT; ++kernel) {
        text_open_mem(&source, stream, stream_size);
        text_sink_mem(&sink, area, sizeof area);
        if (convert_stream_with(&source, &sink, kernel) != CONVERT_OK)
            continue;
        FUZZ_CHECK(text_flush(&sink) == 0);
        FUZZ_CHECK(std::string(reinterpret_cast<char *>(area), sink.mem_len) == stepwise);
    }

    std::string cooked = model_read(stream, stream_size);
    if (!some_pattern_occurs(cooked))
        FUZZ_CHECK(fast == model_write(cooked));
    return 0;
}
