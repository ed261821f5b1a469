/*
 * Draws four random words and writes each as eight hex digits, lowest four bits first, giving 32
 * characters in all.
 */
#include "site_ids.hpp"

#include <random>

namespace kavelon_app {

std::string random_hex_id() {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    id.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int i = 0; i < 8; ++i, bits >>= 4) id.push_back(DIGITS[bits & 0xf]);
    }
    return id;
}

}  // namespace kavelon_app
