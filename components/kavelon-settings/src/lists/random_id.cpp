#include "kavelon_settings/random_id.hpp"

#include <chrono>
#include <cstdint>
#include <random>

#include <fmt/format.h>
#include <xxhash.h>

namespace kavelon_settings {

namespace {

// Drawn once per thread; every hasher takes the next key.
std::uint64_t next_key() {
    thread_local std::uint64_t key = [] {
        std::random_device source;
        return (std::uint64_t{source()} << 32) ^ source();
    }();
    return key++;
}

// The 128-bit number as 16 little-endian bytes, hashed under a fresh key.
std::uint64_t keyed_hash(unsigned __int128 value) {
    unsigned char bytes[16];
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(value);
        value >>= 8;
    }
    return XXH3_64bits_withSeed(bytes, sizeof bytes, next_key());
}

}  // namespace

std::string random_hex_id() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    const unsigned __int128 time = ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
    const unsigned __int128 flipped = time ^ (static_cast<unsigned __int128>(1) << 64);
    return fmt::format("{:016x}{:016x}", keyed_hash(time), keyed_hash(flipped));
}

}  // namespace kavelon_settings
