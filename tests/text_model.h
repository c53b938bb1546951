// What the text-stream rules give, written out simply, for the tests and
// the fuzz targets to check the real layer and programs against.
#ifndef TESTS_TEXT_MODEL_H
#define TESTS_TEXT_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes a reader delivers: CR dropped and the next byte taken as it
// is, 0x1A ends.
inline std::string model_read(const uint8_t *data, std::size_t size)
{
    std::string cooked;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x0D) {
            if (++i < size)
                cooked += static_cast<char>(data[i]);
        } else if (data[i] == 0x1A) {
            break;
        } else {
            cooked += static_cast<char>(data[i]);
        }
    }
    return cooked;
}

inline std::string model_read(const std::string &raw)
{
    return model_read(reinterpret_cast<const uint8_t *>(raw.data()), raw.size());
}

// What a writer sends for bytes: every LF as CR LF.
inline std::string model_write(const std::string &bytes)
{
    std::string sent;
    for (char c : bytes) {
        if (c == '\n')
            sent += '\r';
        sent += c;
    }
    return sent;
}

#endif
