/*
 * Checks how media_source tells remote paths from local ones, hashes both and holds downloaded
 * bytes, and how ByteCache keeps to its budget. The remote source is one setting for the whole
 * process, so the fixture installs a fresh FakeResolver before each of its tests and clears it
 * afterwards. A first read through the resolver registers the bytes, later calls are served from
 * them, and switching the source drops them.
 */
#include "kavelon_preview/media_source.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <xxhash.h>

#include "image_files.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/byte_cache.hpp"
#include "remote_fakes.hpp"

namespace preview_test {
namespace {

namespace media = kavelon_preview::media_source;

class MediaSourceTest : public ::testing::Test {
protected:
    void SetUp() override { media::switch_remote_source(resolver); }
    void TearDown() override { media::switch_remote_source(nullptr); }

    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
};

std::uint64_t one_piece(const std::vector<std::uint8_t>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

TEST(RemotePathRule, PrefixAndValidTextMakeAPathRemote) {
    // The prefix must stand at the very start with both slashes, but nothing need follow it. Bytes
    // ff fe are not valid UTF-8, so that path is not remote despite its prefix.
    const struct {
        std::string path;
        bool remote;
    } cases[] = {{"yadisk://", true},
                 {"yadisk://photos/a.jpg", true},
                 {"yadisk:/photos/a.jpg", false},
                 {"/home/u/yadisk://a.jpg", false},
                 {"yadisk://\xff\xfe.jpg", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(media::is_remote(c.path), c.remote) << c.path;
}

TEST(ContentHash, LocalFilesStreamToTheOnePieceHash) {
    kavelon_base::TempDir dir;
    // Covers the empty file, a single byte, both sides of 8192 and an uneven length just over 1
    // MiB, where a lost or repeated tail would change the hash.
    for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, (1u << 20) + 3u}) {
        std::vector<std::uint8_t> bytes(size);
        // i * 131 alone repeats every 256 bytes; i >> 8 makes neighbouring stretches differ. Byte
        // 0 is 0 but byte 256 is 1, so blocks hashed out of order show up.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
        const fs::path path = dir / ("f" + std::to_string(size));
        write_file(path, bytes);
        EXPECT_EQ(media::content_hash(path), one_piece(bytes)) << size;
    }
    EXPECT_EQ(media::content_hash(dir / "missing").error().code, std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST_F(MediaSourceTest, RemoteOriginalsAreFetchedOnceAndHeld) {
    const std::vector<std::uint8_t> bytes = jpeg_bytes(64, 48);
    resolver->originals["yadisk://a.jpg"] = bytes;
    EXPECT_FALSE(media::is_registered("yadisk://a.jpg"));
    EXPECT_EQ(media::content_hash("yadisk://a.jpg"), one_piece(bytes));
    EXPECT_TRUE(media::is_registered("yadisk://a.jpg"));
    EXPECT_EQ(media::file_len("yadisk://a.jpg"), bytes.size());
    auto frame = media::open_image("yadisk://a.jpg");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64u);
    EXPECT_EQ(media::image_dimensions("yadisk://a.jpg"), (kavelon_image::Dimensions{64, 48}));
    EXPECT_EQ(media::try_exif_summary("yadisk://a.jpg")->file_size, bytes.size());
    // One resolve serves the hash, length, frame, dimensions and EXIF calls above. It is checked
    // before the missing path is asked for, so that request cannot affect it.
    EXPECT_EQ(resolver->resolves.load(), 1);
    EXPECT_EQ(media::read("yadisk://missing.jpg").error().text, "нет на Диске");
}

TEST_F(MediaSourceTest, PreviewHashMixesThePathOnlyWhenThereIsAPreview) {
    const std::vector<std::uint8_t> original = jpeg_bytes(80, 60);
    const std::vector<std::uint8_t> preview = jpeg_bytes(20, 15);
    resolver->originals["yadisk://a.jpg"] = original;
    resolver->originals["yadisk://b.jpg"] = original;
    resolver->previews["yadisk://a.jpg"] = preview;
    const std::string text = "yadisk://a.jpg";
    // Preview bytes and path text are hashed apart and joined by XOR. b.jpg has the same original
    // but no preview, so it falls back to the plain content hash and, below, to the original's
    // width of 80.
    EXPECT_EQ(media::preview_content_hash("yadisk://a.jpg"), one_piece(preview) ^ XXH3_64bits(text.data(), text.size()));
    EXPECT_NE(media::preview_content_hash("yadisk://a.jpg"), media::content_hash("yadisk://a.jpg"));
    EXPECT_EQ(media::preview_content_hash("yadisk://b.jpg"), media::content_hash("yadisk://b.jpg"));
    EXPECT_EQ(media::open_image_preview("yadisk://a.jpg")->width, 20u);
    EXPECT_EQ(media::open_image_preview("yadisk://b.jpg")->width, 80u);
}

TEST_F(MediaSourceTest, SwitchForgetsEverythingHeld) {
    resolver->originals["yadisk://a.jpg"] = {1, 2, 3};
    ASSERT_TRUE(media::read("yadisk://a.jpg"));
    media::switch_remote_source(nullptr);
    EXPECT_FALSE(media::lookup("yadisk://a.jpg"));
    EXPECT_FALSE(media::remote_source_active());
}

TEST_F(MediaSourceTest, FetchThatEndsAfterASwitchIsNotKept) {
    resolver->originals["yadisk://a.jpg"] = {4, 5, 6};
    // The gate must be set before the thread starts. Waiting on entered puts the switch after the
    // fetch has reached the resolver, and opening the gate only then makes the download end after
    // the switch.
    resolver->gate = std::make_shared<Latch>();
    std::thread fetch([] {
        auto bytes = media::read("yadisk://a.jpg");
        ASSERT_TRUE(bytes);
        EXPECT_EQ(**bytes, (std::vector<std::uint8_t>{4, 5, 6})) << "the caller still gets its bytes";
    });
    resolver->entered.wait();
    media::switch_remote_source(std::make_shared<FakeResolver>());
    resolver->gate->open();
    fetch.join();
    EXPECT_FALSE(media::is_registered("yadisk://a.jpg"));
}

TEST(RemotePathWithoutResolver, IsNotFoundAndNeverALocalFile) {
    kavelon_base::TempDir dir;
    // The relative local path that "yadisk://a.jpg" would name.
    fs::create_directories(dir / "yadisk:");
    // Seen from the temporary directory, the doubled slash collapses and the remote text names
    // this real JPEG, so a fallback to the file system would succeed and be noticed.
    write_file(dir / "yadisk:" / "a.jpg", jpeg_bytes(8, 8));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    media::switch_remote_source(nullptr);
    const auto read = media::read("yadisk://a.jpg");
    const auto hash = media::content_hash("yadisk://a.jpg");
    const auto frame = media::open_image("yadisk://a.jpg");
    const auto length = media::file_len("yadisk://a.jpg");
    const auto size = media::image_dimensions("yadisk://a.jpg");
    // The working directory is restored before any check, because a failing ASSERT returns at once
    // and would leave the process inside the temporary directory.
    fs::current_path(cwd);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(hash);
    EXPECT_FALSE(frame);
    EXPECT_FALSE(length);
    EXPECT_FALSE(size);
}

TEST(ByteCache, KeepsTheBudgetLeastRecentlyUsedOutFirst) {
    // The registry's 256 MiB and 100 MiB originals, scaled down by 2^20.
    ByteCache cache(256);
    const auto bytes = [](std::size_t n) { return share_bytes(std::vector<std::uint8_t>(n)); };
    cache.insert("a", bytes(100));
    cache.insert("b", bytes(100));
    ASSERT_TRUE(cache.lookup("a"));  // a is now newer than b
    cache.insert("c", bytes(50));
    // 100 + 100 + 50 + 100 = 350 is over 256; dropping b brings it to 250.
    cache.insert("d", bytes(100));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_TRUE(cache.contains("d"));
    EXPECT_EQ(cache.held_bytes(), 250u);

    cache.insert("e", bytes(100));
    EXPECT_EQ(cache.held_bytes(), 250u) << "a, the oldest now, went";
    EXPECT_FALSE(cache.contains("a"));

    const SharedBytes huge = bytes(300);
    // 300 is over the whole budget, so c, d and e go too, while the caller's shared pointer keeps
    // the huge buffer alive.
    cache.insert("huge", huge);
    EXPECT_TRUE(cache.empty()) << "a buffer over the budget is not held";
    EXPECT_EQ(huge->size(), 300u);
}

}  // namespace
}  // namespace preview_test
