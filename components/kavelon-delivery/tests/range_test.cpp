/*
 * One table drives parse_range_header through accepted, unsatisfiable and malformed headers. A row
 * pairs a header and an object length with either the expected half-open range or the expected
 * error kind, and a single loop checks them in order. The header's last byte is inclusive while
 * ByteRange's end is exclusive, so "0-0" yields {0, 1}.
 */
#include "kavelon_delivery/range.hpp"

#include <gtest/gtest.h>

namespace kavelon_delivery {
namespace {

using Kind = DeliveryError::Kind;

// error is read only when range is empty, so accepted rows leave it at its default. Malformed rows
// may omit it too.
struct Case {
    const char* header;
    std::uint64_t length;
    std::optional<ByteRange> range;
    Kind error = Kind::MalformedRange;
};

TEST(ParseRangeHeader, Table) {
    // "bytes=-30" on 100 bytes means the last 30, so it starts at 100 - 30 = 70. An end past the
    // object is clamped, even 2^64 - 1, where adding one would wrap; 2^64 does not fit and is
    // malformed. "200-abc" is unsatisfiable because the start is judged before the end is parsed.
    const Case cases[] = {
        {"bytes=0-0", 100, ByteRange{0, 1}},
        {"bytes=0-", 100, ByteRange{0, 100}},
        {"bytes=99-", 100, ByteRange{99, 100}},
        {"bytes=50-1000", 100, ByteRange{50, 100}},
        {"  bytes= 5 - 9 ", 100, ByteRange{5, 10}},
        {"bytes=+5-+9", 100, ByteRange{5, 10}},
        {"bytes=-30", 100, ByteRange{70, 100}},
        {"bytes=-500", 100, ByteRange{0, 100}},
        {"bytes=-+3", 100, ByteRange{97, 100}},
        {"bytes=0-18446744073709551615", 100, ByteRange{0, 100}},
        {"bytes=100-", 100, std::nullopt, Kind::RangeNotSatisfiable},
        {"bytes=200-abc", 100, std::nullopt, Kind::RangeNotSatisfiable},
        {"bytes=-0", 100, std::nullopt, Kind::RangeNotSatisfiable},
        {"bytes=0-0", 0, std::nullopt, Kind::RangeNotSatisfiable},
        {"bytes=-5", 0, std::nullopt, Kind::RangeNotSatisfiable},
        {"bytes=abc", 0, std::nullopt, Kind::MalformedRange},
        {"bytes=-", 100, std::nullopt},
        {"bytes=-+", 100, std::nullopt},
        {"bytes=--5", 100, std::nullopt},
        {"bytes=5-abc", 100, std::nullopt},
        {"bytes=5-3", 100, std::nullopt},
        {"bytes=abc", 100, std::nullopt},
        {"bytes=+-9", 100, std::nullopt},
        {"bytes=0-10,20-30", 100, std::nullopt},
        {"bytes=0-10,", 0, std::nullopt},
        {"Bytes=0-10", 100, std::nullopt},
        {"bytes =0-10", 100, std::nullopt},
        {"items=0-10", 100, std::nullopt},
        {"bytes=0-18446744073709551616", 100, std::nullopt},
        {"bytes=1e3-", 100000, std::nullopt},
        {"", 100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " / " + std::to_string(c.length));
        auto r = parse_range_header(c.header, c.length);
        if (c.range) {
            // ASSERT, because the next line dereferences the result.
            ASSERT_TRUE(r) << r.error().to_string();
            EXPECT_EQ(*r, *c.range);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), c.error);
            if (c.error == Kind::RangeNotSatisfiable) {
                EXPECT_EQ(r.error().length(), c.length);
            }
        }
    }
}

}  // namespace
}  // namespace kavelon_delivery
