/*
 * Checks how a path's extension becomes a MIME type and how local files registered under delivery
 * ids are read back. The reader tests first insert an id with its path, then open it as a stream
 * over a byte range or as a blocking reader of the whole file. The failure test separates an id
 * that was never inserted from one whose file does not exist.
 */
#include "archive/archive_files.hpp"

#include <gtest/gtest.h>

#include "archive_support.hpp"

namespace {

using namespace kavelon_desktop::archive;
using kavelon_delivery::DeliveryId;

// Case is ignored and unknown extensions fall back to octet-stream. A name whose single dot comes
// first, ".jpg", has no extension, while "..jpg" has one. The \xff case shows that bytes which are
// not valid UTF-8 take the fallback too.
TEST(MimeFor, ByExtension) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"A.JPG", "image/jpeg"},   {"x.jpeg", "image/jpeg"}, {"d/p.Png", "image/png"},
        {"g.gif", "image/gif"},    {"t.TIF", "image/tiff"},  {"t.tiff", "image/tiff"},
        {"b.bmp", "image/bmp"},    {"w.webp", "image/webp"}, {".jpg", "application/octet-stream"},
        {"photo", "application/octet-stream"}, {"a.heic", "application/octet-stream"},
        {"x.", "application/octet-stream"},    {"x.jp\xff", "application/octet-stream"},
        {"..jpg", "image/jpeg"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_for(path), type) << path;
}

// Joins the chunks until next() gives nothing. An item is itself a result, so the end of the
// stream and a read error are different things.
std::string drain(kavelon_delivery::ByteStream& stream) {
    std::string out;
    while (auto item = stream.next()) {
        EXPECT_TRUE(*item);
        out.append((*item)->begin(), (*item)->end());
    }
    return out;
}

TEST(LocalFileReader, RangesOfTheFile) {
    kavelon_base::TempDir dir;
    std::string bytes;
    // A repeating alphabet makes a wrong offset visible: byte 100 must be 'w', as 100 % 26 is 22.
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    archive_test::write_file(dir / "f.bin", bytes);
    LocalFileReader reader;
    reader.insert(DeliveryId("f"), dir / "f.bin");
    struct Case {
        std::uint64_t start, end;
        std::string want;
    };
    // The end is exclusive and is cut to the file's size, so 9990-20000 yields the last 10 bytes.
    // Empty, reversed and wholly outside ranges give an empty stream, not an error.
    const Case cases[] = {
        {0, 10000, bytes}, {100, 9000, bytes.substr(100, 8900)}, {5, 5, ""}, {9, 3, ""},
        {9990, 20000, bytes.substr(9990)}, {20000, 20010, ""},
    };
    for (const auto& c : cases) {
        auto stream = reader.open_range(DeliveryId("f"), c.start, c.end);
        ASSERT_TRUE(stream);
        EXPECT_EQ(drain(**stream), c.want) << c.start << "-" << c.end;
    }
    auto whole = reader.open_blocking(DeliveryId("f"));
    ASSERT_TRUE(whole);
    std::vector<std::uint8_t> buf(20000);
    // The buffer is larger than the file, so one read must return all 10000 bytes.
    EXPECT_EQ(*(*whole)->read(buf), 10000u);
}

TEST(LocalFileReader, UnknownIdsAndMissingFiles) {
    LocalFileReader reader;
    // Inserting a path that does not exist is accepted; the Io error appears on opening.
    reader.insert(DeliveryId("gone"), "/nonexistent/kavelon/file");
    for (auto* id : {"nobody", "gone"}) {
        auto range = reader.open_range(DeliveryId(id), 0, 10);
        auto blocking = reader.open_blocking(DeliveryId(id));
        ASSERT_FALSE(range);
        ASSERT_FALSE(blocking);
        const auto want = std::string(id) == "nobody" ? kavelon_delivery::DeliveryError::Kind::UnknownObject
                                                      : kavelon_delivery::DeliveryError::Kind::Io;
        EXPECT_EQ(range.error().kind(), want);
        EXPECT_EQ(blocking.error().kind(), want);
        EXPECT_EQ(reader.modified_time(DeliveryId(id)), std::nullopt);
    }
    // Even an empty range is refused when the id is unknown.
    EXPECT_EQ(reader.open_range(DeliveryId("nobody"), 0, 0).error().to_string(), "unknown delivery object");
}

}  // namespace
