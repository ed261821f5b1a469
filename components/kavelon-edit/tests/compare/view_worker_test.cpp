/*
 * Runs a comparison view over real image files with its real worker, from decoding to shutdown.
 * The worker's results arrive while the test polls the view, so each group of checks waits for a
 * condition first. Shared counters and a recording texture store outlive the view, which lets the
 * test look at decodes and releases afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "kavelon_base/temp_dir.hpp"
#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using namespace std::chrono_literals;
using test::exposure;

// Real files through the real worker: one decode per photo for the life of
// the view, whatever is edited, and the view's language in its texts.
TEST(ComparisonWorker, DecodesEachFrameOnceAndSpeaksTheViewsLanguage) {
    kavelon_base::TempDir dir;
    test::write_jpeg(dir / "a.jpg", 64, 48);
    test::write_jpeg(dir / "b.jpg", 30, 60, 6);
    test::write_file(dir / "c.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    std::vector<CompareFrame> frames = {{kavelon_domain::PhotoId("local:a"), "a.jpg", dir / "a.jpg"},
                                        {kavelon_domain::PhotoId("local:b"), "b.jpg", dir / "b.jpg"},
                                        {kavelon_domain::PhotoId("local:c"), "c.jpg", dir / "c.jpg"}};

    struct Counts {
        std::mutex mutex;
        std::map<std::string, int> by_path;
    };
    // Shared with the decode function, which the worker may call on another thread; the mutex
    // guards the map on both sides.
    auto counts = std::make_shared<Counts>();
    auto repainter = std::make_shared<test::CountingRepainter>();
    // A weak pointer observes the repainter without keeping it alive, so it can tell when the last
    // owner has let go.
    const std::weak_ptr<test::CountingRepainter> worker_holds = repainter;

    auto textures = std::make_shared<test::RecordingTextures>();
    CompareServices services;
    services.textures = textures;
    // Empties the local pointer as it hands the repainter over; a reference left here would make
    // the last check fail.
    services.repaint = std::exchange(repainter, nullptr);
    services.decode = [counts](const std::filesystem::path& path) {
        {
            std::lock_guard lock(counts->mutex);
            ++counts->by_path[path.filename().string()];
        }
        return render::decode_preview(path);
    };

    i18n::set_current_lang(i18n::Lang::En);
    std::optional<Comparison> view(std::in_place, frames, std::map<kavelon_domain::PhotoId, TextureRef>{},
                                   services);
    // Drops the test's own copy of the services for the same reason, leaving the view and its
    // worker as the holders.
    services = {};
    ASSERT_TRUE(test::poll_until(*view, [&] {
        return std::ranges::none_of(view->entries, &Entry::preparing) && view->entries[0].auto_recipe &&
               view->entries[1].auto_recipe;
    }));
    // 64 x 48 is enlarged 40 times to a long side of 2560.
    EXPECT_EQ(view->entries[0].texture->ref().width, 2560u);
    EXPECT_EQ(view->entries[0].texture->ref().height, 1920u);
    EXPECT_EQ(view->entries[1].texture->ref().width, 2560u);  // 60 x 30 once upright
    EXPECT_EQ(view->entries[1].texture->ref().height, 1280u);
    ASSERT_TRUE(view->entries[2].error);
    EXPECT_TRUE(view->entries[2].error->str().starts_with("Failed to open the frame: ")) << *view->entries[2].error;
    EXPECT_TRUE(view->entries[0].exif);

    // Keeps the two frames' recipes apart, so that each can be awaited with its own value.
    view->sync_edits = false;
    // Five edits in quick succession; the wait below needs just the last, 0.5, since earlier ones
    // may be overtaken.
    for (int i = 1; i <= 5; ++i) view->set_recipe(0, exposure(0.1f * i));
    view->set_recipe(1, exposure(0.2f));
    ASSERT_TRUE(test::poll_until(*view, [&] {
        return view->entries[0].rendered_recipe == exposure(0.5f) &&
               view->entries[1].rendered_recipe == exposure(0.2f);
    }));
    {
        std::lock_guard lock(counts->mutex);
        EXPECT_EQ(counts->by_path, (std::map<std::string, int>{{"a.jpg", 1}, {"b.jpg", 1}, {"c.jpg", 1}}));
    }
    i18n::set_current_lang(i18n::Lang::Ru);

    // Dropping the view ends its worker; nothing here waits for it.
    view.reset();
    // Both texture lists match in length right after the reset, so what was uploaded has been
    // given back.
    EXPECT_EQ(textures->released.size(), textures->uploads.size());
    EXPECT_TRUE(test::released_soon(worker_holds));
}

}  // namespace
}  // namespace kavelon_edit
