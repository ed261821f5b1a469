/*
 * Pins the photo search query: how typed days become day numbers, how build() sets bounds and
 * splits text into words, and how a built query is matched against days and file names. Days are
 * counted from 1970-01-01, so earlier ones are negative. Matching reads a const query and is also
 * tried from two threads at once.
 */
#include "kavelon_domain/photo_query.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kavelon_domain {
namespace {

// A query without day bounds, for tests that look only at the words.
PhotoQuery words(std::string text) { return PhotoQuery::build(std::nullopt, std::nullopt, std::move(text)); }

TEST(PhotoQueryParseDay, Cases) {
    // Worked example: 2024-01-01 is day 19723, and 31 + 28 days later comes 2024-02-29, day 19782.
    // Parts may lack padding or carry a plus sign, and blanks are dropped at the ends but not
    // inside. The year must be at least 1, and numbers too large for the calculation give no day
    // instead of wrapping.
    const struct {
        std::string text;
        std::optional<std::int64_t> day;
    } cases[] = {
        {"2024-02-29", 19782},
        {" 2024-5-6\t", 19849},
        {"+2024-+05-+06", 19849},
        {"1970-01-01", 0},
        {"0001-01-01", -719162},
        {"99999-01-01", 35804357},
        {"2023-02-29", std::nullopt},
        {"2024-02", std::nullopt},
        {"0-01-01", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-01-01-01", std::nullopt},
        {"-2024-01-01", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"", std::nullopt},
        {"2024-01-1x", std::nullopt},
        {"2024-01- 1", std::nullopt},
        {"9223372036854775807-01-01", std::nullopt},  // day number would not fit
        {"9223372036854775808-01-01", std::nullopt},
        {"2024-4294967296-01", std::nullopt},
        {"2024-01-01\xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhotoQuery::parse_day(c.text), c.day);
    }
}

TEST(PhotoQueryParseShownDay, EachOrderReadsOnlyItsOwnForm) {
    using Order = PhotoQuery::DayOrder;
    // The order fixes the separator as well as the sequence: dots for day first, slashes for month
    // first. A text in the other form is refused, not reinterpreted, so 5/6/2024 can only mean May
    // 6.
    const struct {
        std::string text;
        Order order;
        std::optional<std::int64_t> day;
    } cases[] = {
        {"29.02.2024", Order::DayMonthYear, 19782},
        {" 6.5.2024 ", Order::DayMonthYear, 19849},
        {"02/29/2024", Order::MonthDayYear, 19782},
        {"5/6/2024", Order::MonthDayYear, 19849},
        {"29.02.2023", Order::DayMonthYear, std::nullopt},
        {"13/01/2024", Order::MonthDayYear, std::nullopt},  // no month 13
        {"01/13/2024", Order::DayMonthYear, std::nullopt},  // the other order's form
        {"29.02.2024", Order::MonthDayYear, std::nullopt},
        {"2024-02-29", Order::DayMonthYear, std::nullopt},
        {"01.01.0", Order::DayMonthYear, std::nullopt},
        {"01.01", Order::DayMonthYear, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhotoQuery::parse_shown_day(c.text, c.order), c.day);
    }
}

TEST(PhotoQueryBuild, WordsAndBounds) {
    // The bounds are given backwards on purpose and come out swapped. U+3000, the ideographic
    // space, separates words like a normal blank.
    const PhotoQuery q = PhotoQuery::build(20, 10, "  IMG\u3000.JPG  Лето ");
    EXPECT_EQ(q.from, 10);
    EXPECT_EQ(q.to, 20);
    EXPECT_EQ(q.text, "  IMG\u3000.JPG  Лето ");
    EXPECT_EQ(q.words, (std::vector<std::string>{"img", ".jpg", "лето"}));
    EXPECT_TRUE(words("   ").words.empty());
    const PhotoQuery one = PhotoQuery::build(5, std::nullopt, "");
    EXPECT_EQ(one.from, 5);
    EXPECT_FALSE(one.to);
    // Both bounds are inclusive, and a missing one leaves that side open.
    EXPECT_TRUE(one.matches_day(5));
    EXPECT_TRUE(one.matches_day(1'000'000));
    EXPECT_FALSE(one.matches_day(4));
    EXPECT_TRUE(q.matches_day(10));
    EXPECT_TRUE(q.matches_day(20));
    EXPECT_FALSE(q.matches_day(21));
}

TEST(PhotoQueryMatch, NamesAndExtensions) {
    // Every word has to match, in any order and regardless of case. A word that starts with "." is
    // compared with the whole extension, counted from the last dot, so ".tar.gz" fails on a.tar.gz
    // while "tar.gz" is found as plain text inside the name. A lone "." matches nothing, and a
    // query without words matches even an empty name. "İ" lowers to "i" plus the combining dot CC
    // 87, hence that row.
    const struct {
        const char* query;
        const char* name;
        bool match;
    } cases[] = {
        {"img .jpg", "IMG_0001.JPG", true},
        {"img .jpg", "IMG_0001.jpeg", false},
        {".", "IMG_0001.JPG", false},
        {".", "", false},
        {"", "", true},
        {"", "anything", true},
        {"jpg", "IMG_0001.JPG", true},
        {".jpg", "jpg", false},  // no extension
        {".", "a.", false},
        {".hidden", ".hidden", true},
        {".gz", "a.tar.gz", true},
        {".tar", "a.tar.gz", false},
        {".tar.gz", "a.tar.gz", false},
        {"tar.gz", "a.tar.gz", true},
        {"ЛЕТО", "лето_2024.jpg", true},
        {"лето", "ЛЕТО_2024.jpg", true},
        {"море лето", "Лето на море.png", true},
        {"лето зима", "Лето на море.png", false},
        {"οδος", "ΟΔΟΣ", true},  // whole-name lower case: final ς
        {"οδοσ", "ΟΔΟΣ", false},
        {"οδοσ.jpg", "ΟΔΟΣ.jpg", true},  // a letter follows after the '.': not final
        {"οδος", "ΟΔΟΣ.jpg", false},
        {".σ", "a.Σ", true},  // the extension alone has no letter before Σ
        {"i\xCC\x87", "İstanbul.jpg", true},
        {"\xFF", "a\xFF.jpg", true},
        {"b",
         "a\xFF"
         "B.jpg",
         true},
        {"x", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.name);
        EXPECT_EQ(words(c.query).matches_name(c.name), c.match);
    }
}

TEST(PhotoQueryMatch, IndependentPerThread) {
    const PhotoQuery q = words("img");
    bool other = false;
    // Both threads use the same query with different outcomes, so state shared between matches
    // could show up as a wrong result. `other` may be read only after join(), which orders the
    // write before the read.
    std::thread t([&] { other = q.matches_name("xIMGx.png"); });
    EXPECT_FALSE(q.matches_name("photo.png"));
    t.join();
    EXPECT_TRUE(other);
}

}  // namespace
}  // namespace kavelon_domain
