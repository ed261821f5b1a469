/*
 * Checks SHA-256 against published digests, then checks that feeding data in pieces gives the same
 * result as hashing it at once.
 */
#include "kavelon_base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavelon_base {
namespace {

std::string hex(const Sha256Bytes& d) { return hex_lower(d); }

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(hex(sha256(std::string_view())),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes need a second block: with the 0x80 marker and the 8-byte length they come to
    // 65, one more than fits in 64.
    EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, BytesWithNulAreHashedWhole) {
    // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
    const std::string with_nul("a\0b", 3);
    EXPECT_NE(sha256(with_nul), sha256("a"));
    EXPECT_EQ(sha256(with_nul), sha256(std::as_bytes(std::span(with_nul.data(), with_nul.size()))));
}

TEST(Sha256, IncrementalMatchesOneShotAndResets) {
    std::string data;
    for (int i = 0; i < 10000; ++i) data.push_back(static_cast<char>(i * 31));
    Sha256 h;
    // Pieces of 77 bytes do not line up with the 64-byte blocks, so partial blocks must be carried
    // between calls. The last piece is 67 bytes.
    for (std::size_t pos = 0; pos < data.size(); pos += 77) h.update(std::string_view(data).substr(pos, 77));
    EXPECT_EQ(h.finish(), sha256(data));
    // After finish the object starts over.
    h.update("abc");
    EXPECT_EQ(h.finish(), sha256("abc"));
    EXPECT_EQ(h.finish(), sha256(std::string_view()));
}

TEST(Sha256, HexLower) {
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_lower(bytes), "000fa0ff");
    EXPECT_EQ(hex_lower(std::span<const std::uint8_t>()), "");
}

}  // namespace
}  // namespace kavelon_base
