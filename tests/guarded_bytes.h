// Bytes placed right against a page the process may not touch, before or
// after them, so that a kernel that reads or writes one byte past its
// buffer is killed by SIGSEGV where a sanitizer would see nothing (the
// buffers it really gets are fields of larger records).
#ifndef TESTS_GUARDED_BYTES_H
#define TESTS_GUARDED_BYTES_H

#include <cstddef>
#include <cstring>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardedBytes {
public:
    // Room for up to capacity bytes between two inaccessible pages.
    explicit GuardedBytes(std::size_t capacity)
    {
        page_ = page_size();
        room_ = (capacity + page_ - 1) / page_ * page_;
        base_ = map(room_ + 2 * page_);
        if (base_ && (!forbid(base_, page_) || !forbid(base_ + page_ + room_, page_))) {
            unmap(base_, room_ + 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedBytes()
    {
        if (base_)
            unmap(base_, room_ + 2 * page_);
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
#if defined(_WIN32)
    static std::size_t page_size()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static unsigned char *map(std::size_t n)
    {
        return static_cast<unsigned char *>(VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    }
    static bool forbid(unsigned char *p, std::size_t n)
    {
        DWORD was;
        return VirtualProtect(p, n, PAGE_NOACCESS, &was) != 0;
    }
    static void unmap(unsigned char *p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
    static std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
    static unsigned char *map(std::size_t n)
    {
        void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
    }
    static bool forbid(unsigned char *p, std::size_t n) { return mprotect(p, n, PROT_NONE) == 0; }
    static void unmap(unsigned char *p, std::size_t n) { munmap(p, n); }
#endif

    std::size_t page_ = 0, room_ = 0;
    unsigned char *base_ = nullptr;
};

#endif
