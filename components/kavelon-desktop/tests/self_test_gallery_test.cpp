
/*
 * Feeds a fixed path list to build_items and checks each resulting item's name, id, path and date,
 * and that the remaining fields stay empty.
 */
#include "kavelon_desktop/self_test_gallery.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(SelfTestGallery, ItemsKeepTheListOrderOneMinuteApart) {
    const std::vector<fs::path> paths = {"/photos/y/x.png", "/photos/a/y.png", "/photos/dir/",
                                         "/photos/bad\xFF.jpg"};
    const auto items = kavelon_desktop::build_items(paths);
    ASSERT_EQ(items.size(), 4u);
    // A path ending in a slash has no file name, so index 2 gives "frame-2"; the stray 0xFF byte
    // becomes U+FFFD in the name while media_path keeps the raw byte.
    const char* names[] = {"x.png", "y.png", "frame-2", "bad\xEF\xBF\xBD.jpg"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        EXPECT_EQ(item.name, names[i]);
        EXPECT_EQ(item.id.text(), names[i]);
        EXPECT_EQ(item.media_path, paths[i]);
        EXPECT_EQ(item.taken_at.timestamp.seconds, static_cast<std::int64_t>(i) * 60);
        EXPECT_EQ(item.taken_at.source, kavelon_domain::DateSource::DateTimeOriginal);
        EXPECT_FALSE(item.hash || item.dimensions || item.gps || item.path_text || item.version ||
                     item.fingerprint);
        EXPECT_EQ(item.size, 0u);
    }
}

}  // namespace

