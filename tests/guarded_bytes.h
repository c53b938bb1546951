// Bytes placed right against a page the process may not touch, before or
// after them, so that a kernel that reads or writes one byte past its
// buffer is killed by SIGSEGV where a sanitizer would see nothing (the
// buffers it really gets are fields of larger records).
#ifndef TESTS_GUARDED_BYTES_H
#define TESTS_GUARDED_BYTES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class GuardedBytes {
public:
    // Room for up to capacity bytes between two inaccessible pages.
    explicit GuardedBytes(std::size_t capacity)
    {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        room_ = (capacity + page_ - 1) / page_ * page_;
        void *p = mmap(nullptr, room_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        base_ = static_cast<unsigned char *>(p);
        if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + page_ + room_, page_, PROT_NONE) != 0) {
            munmap(base_, room_ + 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedBytes()
    {
        if (base_)
            munmap(base_, room_ + 2 * page_);
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    bool ready() const { return base_ != nullptr; }
    // n bytes whose last one stands right before the guard page after them.
    unsigned char *ending(std::size_t n) const { return base_ + page_ + room_ - n; }
    // n bytes whose first one stands right after the guard page before them.
    unsigned char *starting() const { return base_ + page_; }
    // bytes copied to where they end at the guard page, or start at it
    unsigned char *ending_with(const std::string &bytes) const
    {
        unsigned char *p = ending(bytes.size());
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    unsigned char *starting_with(const std::string &bytes) const
    {
        std::memcpy(starting(), bytes.data(), bytes.size());
        return starting();
    }

private:
    std::size_t page_ = 0, room_ = 0;
    unsigned char *base_ = nullptr;
};

#endif
