/*
 * Computes the CRC-32 used by ZIP, continuing from an earlier result so content can be fed in
 * pieces. On x86-64 processors with carry-less multiplication, the bulk of a long input is folded
 * 64 bytes at a time and the table code takes the remainder; elsewhere the tables do it all. Both
 * routes work on the inverted state, and the entry points invert it on the way in and out.
 */
#include "kavelon_delivery/crc32.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kavelon_delivery {
namespace {

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b;
        // Eight steps of the reflected polynomial, one per bit. For b = 0x80, seven shifts bring c
        // to 1 and the eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][b] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        // One more zero byte after the CRC in the previous table, which is why the tables are
        // built in rising k.
        for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    }
    return t;
}

constexpr auto kTables = make_tables();

// Works on the inverted state.
std::uint32_t slice8(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    while (n >= 8) {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The state belongs to the first four bytes. This relies on the little-endian order in
        // which memcpy fills lo.
        lo ^= c;
        // The first byte has seven more behind it in this group and so uses table 7; the last has
        // none and uses table 0.
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)
// Allows these instructions in single functions while the rest is built for the plain target. Such
// a function may run only after has_pclmul() has said yes.
#define KAVELON_CLMUL __attribute__((target("pclmul,sse4.1")))

KAVELON_CLMUL inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Carries acc forward over the data: each 64-bit half is multiplied by its own constant, and both
// products are combined with the block found there. The distance moved depends on k.
KAVELON_CLMUL inline __m128i fold(__m128i acc, __m128i next, __m128i k) {
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folding with carry-less multiplication, four 128-bit lanes at a time;
// needs n >= 64 and a multiple of 16. Works on the inverted state.
KAVELON_CLMUL std::uint32_t fold_pclmul(std::uint32_t crc, const std::uint8_t* buf,
                                                                   std::size_t len) {
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

    // The first 64 bytes are loaded without a check; a shorter input would be read past its end,
    // and len would wrap below.
    __m128i x1 = load(buf + 0x00);
    __m128i x2 = load(buf + 0x10);
    __m128i x3 = load(buf + 0x20);
    __m128i x4 = load(buf + 0x30);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    buf += 64;
    len -= 64;
    while (len >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load(buf + 0x00));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load(buf + 0x10));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load(buf + 0x20));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load(buf + 0x30));
        buf += 64;
        len -= 64;
    }
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // Joins the lanes in data order, x1 being the earliest, with the constants for a distance of
    // one 16-byte block.
    x1 = fold(x1, x2, x0);
    x1 = fold(x1, x3, x0);
    x1 = fold(x1, x4, x0);
    while (len >= 16) {
        x1 = fold(x1, load(buf), x0);
        buf += 16;
        len -= 16;
    }
    // 128 bits down to 64.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    // Keeps the low 32 bits of each 64-bit half.
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, x3);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_pclmul() {
    // Asked once and remembered. Both features are needed, since the final extract is an SSE4.1
    // instruction.
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

namespace detail {
std::uint32_t crc32_portable(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return ~slice8(~crc, bytes.data(), bytes.size());
}
}  // namespace detail

// Start with 0 and pass each result back in for the next piece; an empty piece returns crc
// unchanged.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
#if defined(__x86_64__)
    if (n >= 64 && has_pclmul()) {
        // Rounds down to whole 16-byte blocks: of 100 bytes, 96 are folded and 4 are left for
        // slice8.
        const std::size_t folded = n & ~static_cast<std::size_t>(15);
        c = fold_pclmul(c, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    return ~slice8(c, p, n);
}

}  // namespace kavelon_delivery
