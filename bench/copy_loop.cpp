// The floor for a filter that must see every byte: reads standard input
// 32 KiB at a time into a 128 KiB buffer and writes it out when full, as
// the filters' text-stream layer does, and does nothing else.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace {

constexpr std::size_t READ_SIZE = 32 * 1024;
constexpr std::size_t WRITE_SIZE = 128 * 1024;
unsigned char buffer[WRITE_SIZE];

bool write_all(const unsigned char *p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int main()
{
    std::size_t len = 0;
    for (;;) {
        if (WRITE_SIZE - len < READ_SIZE) {
            if (!write_all(buffer, len))
                return 1;
            len = 0;
        }
        ssize_t n = read(0, buffer + len, READ_SIZE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        len += static_cast<std::size_t>(n);
    }
    return write_all(buffer, len) ? 0 : 1;
}
