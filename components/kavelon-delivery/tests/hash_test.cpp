/*
 * Checks the hashing, identifier, manifest and error types of the delivery library by their
 * visible results. File digests are compared with what the sha256sum command prints for the same
 * file, so that test needs the tool on the host. The digest type then feeds the manifest test,
 * which pins the exact JSON text, and the error wordings are pinned in a table. The tests share no
 * state and can run in any order.
 */
#include "kavelon_delivery/hash.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/manifest.hpp"
#include "support.hpp"

namespace kavelon_delivery {
namespace {

using testing::quoted;
using testing::run_tool;

// The sizes cover an empty file, one byte below, exactly at and one byte above 65536, and a length
// spanning several such blocks: 200000 = 3 * 65536 + 3392.
TEST(Sha256Reader, MatchesSha256sumAroundTheBlockSize) {
    kavelon_base::TempDir dir;
    for (std::size_t size : {0u, 65535u, 65536u, 65537u, 200000u}) {
        const auto path = dir / ("f" + std::to_string(size));
        {
            // The stream has its own scope so that its destructor flushes and closes the file
            // before the reader and sha256sum open it. Without that, both could see a short file.
            std::ofstream out(path, std::ios::binary);
            // The cast keeps the low eight bits: i = 1 gives 7919 >> 3 = 989, stored as 0xdd.
            for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7919) >> 3));
        }
        auto file = kavelon_base::ReadFile::open(path);
        ASSERT_TRUE(file);
        auto digest = sha256_reader(std::move(*file));
        ASSERT_TRUE(digest);
        const auto ref = run_tool("sha256sum " + quoted(path));
        ASSERT_EQ(ref.status, 0) << ref.output;
        // sha256sum prints 64 hex digits before the file name, so the rest of the line is cut off.
        EXPECT_EQ(digest->to_hex(), ref.output.substr(0, 64)) << size;
    }
}

TEST(Sha256Digest, HasherGivesTheSameDigestInAnySplit) {
    std::string data(100000, 'q');
    Sha256Hasher whole;
    whole.update(data);
    Sha256Hasher pieces;
    // A step of 63 is one short of SHA-256's 64-byte block, so the pieces straddle block borders.
    // 100000 bytes make 1587 full pieces and a last one of 19, which substr shortens by itself.
    for (std::size_t pos = 0; pos < data.size(); pos += 63) pieces.update(std::string_view(data).substr(pos, 63));
    EXPECT_EQ(std::move(whole).finish(), std::move(pieces).finish());
}

TEST(Sha256Digest, ParseHex) {
    const std::string lower = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-case input is accepted, but to_hex gives lower case, so text does not always survive a
    // round trip unchanged.
    auto parsed = Sha256Digest::parse_hex(upper);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->to_hex(), lower);

    struct Case {
        std::string text;
        std::string display;
    };
    const std::string length_form = "sha-256 mismatch: expected 64-char hex digest, got ";
    const std::string digit_form = "sha-256 mismatch: expected hexadecimal digest, got non-hexadecimal digit";
    // The length is checked in bytes before the digits. The space and plus rows keep 64 bytes, so
    // they reach the digit check and show that number-style leading characters are refused.
    const Case cases[] = {
        {"", length_form + "0 characters"},
        {lower.substr(1), length_form + "63 characters"},
        {lower + "0", length_form + "65 characters"},
        {lower.substr(0, 63) + "g", digit_form},
        {" " + lower.substr(1), digit_form},
        {"+" + lower.substr(1), digit_form},
        // 64 bytes, 63 characters: the length passes, the bytes are no digits.
        {"\xd0\x96" + lower.substr(2), digit_form},
    };
    for (const auto& c : cases) {
        auto bad = Sha256Digest::parse_hex(c.text);
        ASSERT_FALSE(bad) << c.text;
        EXPECT_EQ(bad.error().kind(), DeliveryError::Kind::HashMismatch);
        EXPECT_EQ(bad.error().to_string(), c.display);
    }
}

TEST(Sha256Digest, CtEqSeesTheLastByte) {
    std::array<std::uint8_t, 32> a{};
    a.fill(0x5a);
    auto b = a;
    // The two changes sit at opposite ends of the array: 0x5a becomes 0x5b in the last byte here,
    // and 0xda in the first byte below. A comparison that stops short at either end would fail.
    b[31] ^= 1;
    EXPECT_TRUE(Sha256Digest(a).ct_eq(Sha256Digest(a)));
    EXPECT_FALSE(Sha256Digest(a).ct_eq(Sha256Digest(b)));
    b = a;
    b[0] ^= 0x80;
    EXPECT_FALSE(Sha256Digest(a).ct_eq(Sha256Digest(b)));
}

TEST(DeliveryId, GeneratedIdsAreDistinctUrlSafeTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = DeliveryId::generate().str();
        ASSERT_EQ(id.size(), 11u);
        for (char c : id) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char may hold.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << id;
        }
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(Manifest, JsonByteForByteAndEmptyRefused) {
    std::array<std::uint8_t, 32> digest{};
    digest[0] = 0x01;
    digest[31] = 0xff;
    // Entries keep the order given, "b" before "a", and are not sorted. The quotes in the first
    // name must come out escaped while its Cyrillic letters stay raw UTF-8. The 30 zero bytes
    // between 0x01 and 0xff give the 60 zeros in the expected text, and a size of 0 is valid.
    auto manifest = Manifest::create(
        1700000000, {{DeliveryId("b"), "Лес \"2\".jpg", 12, "image/jpeg", Sha256Digest(digest),
                      DeliveryVariant::Edited, DeliverySource::ArchiveEntry},
                     {DeliveryId("a"), "a.png", 0, "image/png", Sha256Digest(), DeliveryVariant::Original,
                      DeliverySource::LocalFile}});
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->to_json(),
              "{\"created_at\":1700000000,\"entries\":[{\"id\":\"b\",\"name\":\"Лес \\\"2\\\".jpg\",\"size\":12,"
              "\"mime\":\"image/jpeg\",\"sha256\":\"01" + std::string(60, '0') +
                  "ff\",\"variant\":\"edited\",\"source\":\"archive_entry\"},{\"id\":\"a\",\"name\":\"a.png\","
                  "\"size\":0,\"mime\":\"image/png\",\"sha256\":\"" + std::string(64, '0') +
                  "\",\"variant\":\"original\",\"source\":\"local_file\"}]}");
    auto empty = Manifest::create(1, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().to_string(), "the delivery manifest is empty");
}

TEST(DeliveryError, DisplayTexts) {
    const std::pair<DeliveryError, std::string> cases[] = {
        {DeliveryError::token_rejected(), "pairing token rejected"},
        {DeliveryError::session_expired(), "delivery session expired"},
        {DeliveryError::session_revoked(), "delivery session revoked"},
        {DeliveryError::unknown_object(), "unknown delivery object"},
        {DeliveryError::empty_manifest(), "the delivery manifest is empty"},
        {DeliveryError::unsafe_entry_name("../x"), "unsafe archive entry name"},
        {DeliveryError::hash_mismatch("a", "b"), "sha-256 mismatch: expected a, got b"},
        {DeliveryError::range_not_satisfiable(0), "range not satisfiable for length 0"},
        {DeliveryError::malformed_range(), "malformed range header"},
        {DeliveryError::io(IoError::broken_pipe("client gone")), "io error: client gone"},
        {DeliveryError::archive("entry name longer than 65535 bytes"),
         "archive error: entry name longer than 65535 bytes"},
        {DeliveryError::crypto(), "cryptographic operation failed"},
        {DeliveryError::server("busy"), "delivery server error: busy"},
        {DeliveryError::invalid_pairing_url(), "invalid pairing URL"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
    // The display text leaves the offending name out, so text() is the way to get it.
    EXPECT_EQ(DeliveryError::unsafe_entry_name("../x").text(), "../x");
}

}  // namespace
}  // namespace kavelon_delivery
