// Whether the rest of a file that is UTF-8 so far is UTF-8 and text too:
// the check that replaces the counts for the bulk of a UTF-8 file, once
// no mojibake page can read it and the counts would name nothing. A byte
// that is no UTF-8, a NUL or a control byte no text has fails it; the
// file is then counted again from its start.
//
// In its own forms: AVX2 checks 64 bytes a step (32 for
// the last ones; ASCII after ASCII 256 bytes at once, for its control
// bytes only) by the three nibbles of each pair of bytes (the lookup
// of Keiser and Lemire's validator: each nibble flags the faults it may
// be part of, and a fault is where all three agree), the portable form a
// byte at a time by the rule, skipping ASCII 8 bytes a word.
#include "seqconv_guess.h"

#include "forms.h"
#include "utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(FILTERS_SCALAR)
#include <immintrin.h>
#define CHECK_HAVE_AVX2 1
#endif

namespace {

// A byte no text holds: a NUL, or a control byte but the seven.
bool no_text(unsigned char b) { return b == 0 || stray_control(b); }

void keep_tail(Utf8Check *k, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = n > 3 ? n - 3 : 0; i < n; ++i) {
        k->tail[0] = k->tail[1], k->tail[1] = k->tail[2], k->tail[2] = p[i];
    }
}

#if defined(CHECK_HAVE_AVX2)
// The character the last three bytes leave open: its continuation bytes
// still due, and its lead while the first of them is (they were checked).
void open_character(Utf8Check *k)
{
    k->need = 0, k->lead = 0;
    for (int back = 0; back < 3; ++back) {
        const unsigned char b = k->tail[2 - back];
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b >= 0xC0 ? utf8_lead_length(b) : 1;
        if (length - 1 > back)
            k->need = length - 1 - back, k->lead = back == 0 ? b : 0;
        return;
    }
}
#endif

void check_plainly(Utf8Check *k, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n && !k->failed; ++i) {
        const unsigned char b = p[i];
        if (k->need > 0) {
            k->failed = !(k->lead ? utf8_first_continuation(k->lead, b) : (b & 0xC0) == 0x80);
            k->lead = 0, --k->need;
        } else if (b < 0x80) {
            k->failed = no_text(b);
            // ASCII a word at a time, where it goes on.
            while (i + 9 <= n) {
                std::uint64_t w;
                std::memcpy(&w, p + i + 1, 8);
                if ((w & 0x8080808080808080ull) != 0 || ((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull))
                    break;  // a byte 0x80-0xFF, or one under 0x20
                i += 8;
            }
        } else {
            const int length = utf8_lead_length(b);
            k->failed = length < 2;
            k->need = length - 1, k->lead = b;
        }
    }
    keep_tail(k, p, n);
}

#if defined(CHECK_HAVE_AVX2)
#define AVX2 __attribute__((target("avx2")))

// The 32 bytes that end N bytes before those of input's end: prev's last N,
// then input's first 32 - N.
template <int N> AVX2 __m256i shifted(__m256i input, __m256i prev)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

AVX2 __m256i high_nibbles(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)); }

AVX2 __m256i lookup(__m256i table, __m256i nibbles) { return _mm256_shuffle_epi8(table, nibbles); }

// Faults of a pair of bytes, a bit each.
constexpr char TOO_SHORT = 1 << 0;   // a lead or ASCII, then a lead or ASCII where a continuation is due
constexpr char TOO_LONG = 1 << 1;    // ASCII, then a continuation
constexpr char OVERLONG_3 = 1 << 2;  // E0 80-9F
constexpr char TOO_LARGE = 1 << 3;   // F4 90-BF, F5-FF
constexpr char SURROGATE = 1 << 4;   // ED A0-BF
constexpr char OVERLONG_2 = 1 << 5;  // C0-C1
constexpr char TOO_LARGE_1000 = 1 << 6;  // F5-FF 80-8F
constexpr char OVERLONG_4 = 1 << 6;      // F0 80-8F
constexpr char TWO_CONTS = static_cast<char>(1 << 7);  // a continuation after a continuation (fine in a longer one)
constexpr char CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

AVX2 __m256i pair_faults(__m256i input, __m256i prev1)
{
    const __m256i by_first_high = _mm256_setr_epi8(
        TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TWO_CONTS, TWO_CONTS, TWO_CONTS,
        TWO_CONTS, TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
        TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
        TOO_LONG, TOO_LONG, TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS, TOO_SHORT | OVERLONG_2, TOO_SHORT,
        TOO_SHORT | OVERLONG_3 | SURROGATE, TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4);
    constexpr char LARGE = CARRY | TOO_LARGE | TOO_LARGE_1000;
    const __m256i by_first_low = _mm256_setr_epi8(
        CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY, CARRY | TOO_LARGE, LARGE, LARGE,
        LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE | SURROGATE, LARGE, LARGE,
        CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY, CARRY | TOO_LARGE, LARGE, LARGE,
        LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE | SURROGATE, LARGE, LARGE);
    constexpr char CONT_8 = TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4;
    constexpr char CONT_9 = TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE;
    constexpr char CONT_AB = TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE;
    const __m256i by_second_high = _mm256_setr_epi8(
        TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, CONT_8, CONT_9, CONT_AB,
        CONT_AB, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
        TOO_SHORT, TOO_SHORT, TOO_SHORT, CONT_8, CONT_9, CONT_AB, CONT_AB, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT);
    const __m256i low = _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F));
    return _mm256_and_si256(_mm256_and_si256(lookup(by_first_high, high_nibbles(prev1)), lookup(by_first_low, low)),
                            lookup(by_second_high, high_nibbles(input)));
}

// Where a continuation is due as the third or fourth byte of a character
// (after E0-EF two back, F0-FF three back), the pair's TWO_CONTS is no
// fault; anywhere else it is.
AVX2 __m256i faults(__m256i input, __m256i prev)
{
    const __m256i pairs = pair_faults(input, shifted<1>(input, prev));
    const __m256i third = _mm256_subs_epu8(shifted<2>(input, prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(shifted<3>(input, prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i due = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(due, pairs);
}

// Control bytes no text has (a NUL, or a control byte but the seven), by
// the nibbles: the low one's bit 0 for the byte 0x0_, bit 1 for 0x1_.
constexpr char stray_pair(int low)
{
    return static_cast<char>((low == 0 || stray_control(static_cast<unsigned char>(low)) ? 1 : 0) |
                             (stray_control(static_cast<unsigned char>(0x10 | low)) ? 2 : 0));
}

AVX2 __m256i stray_controls(__m256i v)
{
    const __m256i by_low = _mm256_setr_epi8(
        stray_pair(0), stray_pair(1), stray_pair(2), stray_pair(3), stray_pair(4), stray_pair(5), stray_pair(6),
        stray_pair(7), stray_pair(8), stray_pair(9), stray_pair(10), stray_pair(11), stray_pair(12), stray_pair(13),
        stray_pair(14), stray_pair(15), stray_pair(0), stray_pair(1), stray_pair(2), stray_pair(3), stray_pair(4),
        stray_pair(5), stray_pair(6), stray_pair(7), stray_pair(8), stray_pair(9), stray_pair(10), stray_pair(11),
        stray_pair(12), stray_pair(13), stray_pair(14), stray_pair(15));
    const __m256i by_high = _mm256_setr_epi8(1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0);
    return _mm256_and_si256(lookup(by_low, _mm256_and_si256(v, _mm256_set1_epi8(0x0F))), lookup(by_high, high_nibbles(v)));
}

AVX2 void check_by_avx2(Utf8Check *k, const unsigned char *p, std::size_t n)
{
    alignas(32) unsigned char before[32] = {};
    before[29] = k->tail[0], before[30] = k->tail[1], before[31] = k->tail[2];
    __m256i prev = _mm256_load_si256(reinterpret_cast<const __m256i *>(before));
    __m256i error = _mm256_setzero_si256();
    std::size_t i = 0;
    // 256 bytes a stretch, 64 a step: a stretch of ASCII after ASCII needs
    // only its control bytes looked at. (Asked once a stretch, the
    // question is mostly answered alike from one to the next, in prose
    // with a letter 0x80-0xFF a line as in ASCII: once 64 bytes, it was
    // foreseen wrong often enough to cost a third of the time.)
    for (; i + 256 <= n; i += 256) {
        __m256i any = prev;
        for (std::size_t at = 0; at < 256; at += 32)
            any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + at)));
        const bool ascii = _mm256_movemask_epi8(any) == 0;
        for (std::size_t at = i; at < i + 256; at += 64) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + at));
            const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + at + 32));
            error = _mm256_or_si256(error, _mm256_or_si256(stray_controls(first), stray_controls(second)));
            if (!ascii)
                error = _mm256_or_si256(error, _mm256_or_si256(faults(first, prev), faults(second, first)));
            prev = second;
        }
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        error = _mm256_or_si256(error, stray_controls(input));
        if (_mm256_movemask_epi8(input) == 0 && _mm256_movemask_epi8(prev) == 0) {
            prev = input;  // ASCII after ASCII: no character is open
            continue;
        }
        error = _mm256_or_si256(error, faults(input, prev));
        prev = input;
    }
    if (!_mm256_testz_si256(error, error))
        k->failed = true;
    if (i > 0)
        keep_tail(k, p, i);
    open_character(k);
    check_plainly(k, p + i, n - i);  // the last bytes, under 32
}
#endif

using Check = void (*)(Utf8Check *, const unsigned char *, std::size_t);
constexpr Check CHECKS[FORM_COUNT] = {
    check_plainly,
    nullptr,
    nullptr,
#if defined(CHECK_HAVE_AVX2)
    check_by_avx2,
#else
    nullptr,
#endif
};
Routine utf8_checks{"seqconv-guess's UTF-8 check", forms_of(CHECKS), FORM_PORTABLE, nullptr};
[[maybe_unused]] const int utf8_checks_added = add_routine(&utf8_checks);

}  // namespace

void start_utf8_check(Utf8Check *k) { *k = Utf8Check{}; }

void check_utf8_plainly(Utf8Check *k, const unsigned char *p, std::size_t n)
{
    if (!k->failed)
        check_plainly(k, p, n);
    k->bytes += n;
}

void check_utf8(Utf8Check *k, const unsigned char *p, std::size_t n)
{
    if (!k->failed)
        CHECKS[utf8_checks.form](k, p, n);
    k->bytes += n;
}

bool utf8_check_passed(const Utf8Check *k) { return !k->failed && k->need == 0; }
