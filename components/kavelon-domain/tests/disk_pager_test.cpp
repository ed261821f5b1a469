/*
 * Checks how disk::collect_pages walks a paged folder listing: when it stops, what it returns and
 * how it picks the next request. Each test scripts a PagedSource with a lambda that builds pages
 * through numbered, runs it through collect, then checks the outcome against the requests the
 * source recorded. Entry names carry their absolute position, so a page read twice would show up
 * as repeated names.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelon_domain/disk_source.hpp"

namespace {

using namespace kavelon_domain;

// Answers list_folder from a function of the request; counts the calls.
class PagedSource final : public DiskSourceBackend {
public:
    using Answer = std::function<std::expected<RemotePage, std::string>(PageRequest)>;
    explicit PagedSource(Answer answer) : answer_(std::move(answer)) {}

    std::expected<RemotePage, std::string> list_folder(const RemotePath&, std::uint64_t offset,
                                                       std::uint64_t limit) override {
        // Recorded before the answer is computed, so a request that fails is counted as well.
        requests.push_back({offset, limit});
        return answer_({offset, limit});
    }
    std::expected<SourceBytes, std::string> read_file(const RemotePath&) override { return SourceBytes{}; }
    std::expected<std::optional<SourceBytes>, std::string> read_preview(const RemotePath&) override {
        return std::nullopt;
    }
    std::expected<RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return std::unexpected("no stream");
    }

    std::vector<PageRequest> requests;

private:
    Answer answer_;
};

RemoteEntry photo(std::uint64_t n) {
    RemoteEntry e;
    e.name = fmt::format("{}.jpg", n);
    e.path = RemotePath::parse("/f/" + e.name).value();
    return e;
}

// `count` numbered photos from the offset, reported with `limit` and `total`.
RemotePage numbered(PageRequest asked, std::uint64_t count, std::uint64_t limit, std::optional<std::uint64_t> total) {
    RemotePage p;
    p.offset = asked.offset;
    // The reported limit need not match asked.limit, which lets a test play a source that
    // misreports its page size.
    p.limit = limit;
    p.total = total;
    for (std::uint64_t i = 0; i < count; ++i) p.items.push_back(photo(asked.offset + i));
    return p;
}

auto collect(PagedSource& source, std::size_t pages, const std::function<bool()>& stop = {}) {
    return disk::collect_pages(source, disk::list_all(RemotePath::parse("/f").value()), false, pages, {}, stop);
}

// Cancelling is a success that holds an empty optional, distinct from an error, and the stop check
// comes before the first request.
TEST(DiskPager, CancelBeforeTheFirstPage) {
    PagedSource source([](PageRequest r) { return numbered(r, 1, 1000, 1); });
    const auto result = collect(source, 40, [] { return true; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(source.requests.empty());
}

TEST(DiskPager, AnErrorOnPageTwoEndsIt) {
    PagedSource source([](PageRequest r) -> std::expected<RemotePage, std::string> {
        // The first page promises 5000 entries, so a second request must follow. Its error
        // replaces the 1000 entries already read, and the count of 2 shows there is no retry.
        if (r.offset > 0) return std::unexpected("ошибка API (500): x");
        return numbered(r, 1000, 1000, 5000);
    });
    EXPECT_EQ(collect(source, 40).error(), "ошибка API (500): x");
    EXPECT_EQ(source.requests.size(), 2u);
}

// With full pages and no total, only the page cap can end the walk: 3 pages of 1000 entries.
TEST(DiskPager, EndlessPagesAreCutAndSaySo) {
    PagedSource source([](PageRequest r) { return numbered(r, 1000, 1000, std::nullopt); });
    const auto result = collect(source, 3);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->entries.size(), 3000u);
    EXPECT_TRUE((*result)->truncated);
    EXPECT_EQ(source.requests.size(), 3u);
}

TEST(DiskPager, ExactTotalEndsAfterOnePage) {
    PagedSource source([](PageRequest r) { return numbered(r, 1000, 1000, 1000); });
    const auto result = collect(source, 40);
    EXPECT_EQ(source.requests.size(), 1u);
    EXPECT_FALSE((*result)->truncated);
}

// A source that reports a limit below what it returned (or 0) must not hand
// the same entries out twice.
TEST(DiskPager, MovesOnByTheItemsHeld) {
    for (const std::uint64_t reported : {0u, 1u, 10u}) {
        // Offsets 0, 50 and 100 give 50 entries each, then the total of 150 is met. Stepping by a
        // reported limit of 10 would ask for offset 10 next and receive 10.jpg again.
        PagedSource source([&](PageRequest r) { return numbered(r, r.offset < 150 ? 50 : 0, reported, 150); });
        const auto result = collect(source, 40);
        ASSERT_TRUE(result && *result) << reported;
        const auto& entries = (*result)->entries;
        ASSERT_EQ(entries.size(), 150u) << reported;
        for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].name, fmt::format("{}.jpg", i));
        ASSERT_EQ(source.requests.size(), 3u) << reported;
        // The next request reuses the reported limit but asks for at least 1 entry, so 0 becomes 1
        // while 10 stays 10.
        EXPECT_EQ(source.requests[1], (PageRequest{50, reported == 0 ? 1 : reported})) << reported;
    }
}

}  // namespace
