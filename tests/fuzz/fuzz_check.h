// What the fuzz targets share: a failed check stops the run where it
// failed, and an input split into a table file and a stream.
#ifndef TESTS_FUZZ_FUZZ_CHECK_H
#define TESTS_FUZZ_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>

#define FUZZ_CHECK(condition)         \
    do {                              \
        if (!(condition))             \
            __builtin_trap();         \
    } while (0)

// The input's first two bytes give the length of the table file that
// follows (modulo what there is); the rest is the stream.
struct FuzzParts {
    const uint8_t *table;
    std::size_t table_size;
    const uint8_t *stream;
    std::size_t stream_size;
};

// Splits data[0, size), at least 2 bytes.
inline FuzzParts split_fuzz_input(const uint8_t *data, std::size_t size)
{
    const std::size_t table_size = (data[0] | static_cast<std::size_t>(data[1]) << 8) % (size - 1);
    return FuzzParts{data + 2, table_size, data + 2 + table_size, size - 2 - table_size};
}

#endif
