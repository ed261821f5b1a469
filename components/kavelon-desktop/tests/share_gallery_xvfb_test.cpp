// A public album in a real window over the loopback Disk web: the public
// link window is shown with the link, the link opened, and the album's
// previews must reach the gallery. Each stage leaves a screenshot.

#include <gtest/gtest.h>

#include <cstdlib>

#include "album_fixtures.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/share_source/desktop_share_source.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_preview/media_source.hpp"
#include "scripted_app.hpp"
#include "solid_jpeg.hpp"
#include "xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::testing::json;

// Filled by the application while the window runs and read by the test after run_native has
// returned, when the application may no longer exist.
struct Seen {
    bool window_shown = false;
    std::size_t thumbnails = 0;
    std::vector<std::string> stages;
};

// Retries follow one another without a pause, so a repeated request does not hold up the window
// test.
struct ImmediateSleeper final : kavelon_http::Sleeper {
    void sleep(kavelon_http::RetryDuration) const override {}
};

class ShareGalleryApp final : public kavelon_test::ScriptedApp {
public:
    // The reference to Seen is kept for the application's whole life, so the test's object must
    // outlive the window.
    ShareGalleryApp(Seen& seen, std::shared_ptr<kavelon_app::ShareSourceBackend> source, fs::path shots)
        : seen_(seen), shots_(std::move(shots)) {
        app_.startup.desktop = true;
        app_.backends.share_source = std::move(source);
    }

    // A small state machine run once a frame, after the application has drawn itself. The sixth
    // frame shows the link window, the twenty-first photographs it and opens the link, and the
    // last stage waits for the album. What a stage changes is therefore drawn from the next frame
    // on.
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        ++frames_;
        auto& dialog = app_.sources.share;
        if (stage_ == 0 && frames_ > 5) {
            dialog.show(kavelon_desktop::testing::kAlbumLink, std::nullopt);
            stage_ = 1;
        } else if (stage_ == 1 && frames_ > 20) {
            seen_.window_shown = dialog.open;
            shot("1-share-window");
            // A link that does not parse opens nothing, yet the stage still moves on, so this
            // branch runs once.
            if (auto link = dialog.parse()) app_.open_share_folder(ctx, *link);
            stage_ = 2;
        } else if (stage_ == 2 && app_.gallery.gallery && app_.gallery.thumbnails.size() >= 3 && ++settled_ > 10) {
            // Reached on the eleventh frame that has a gallery and three thumbnails: ++settled_
            // stands last in the condition, so short-circuiting leaves earlier frames uncounted.
            seen_.thumbnails = app_.gallery.thumbnails.size();
            shot("2-album-gallery");
            ctx.request_close();
            return;
        }
        next_frame(ctx);
    }

private:
    void shot(const std::string& name) {
        // The stage is noted before the command runs and the command's result is dropped, so a
        // missing screenshot tool does not change the test's outcome.
        seen_.stages.push_back(name);
        const std::string command = "import -window root " + (shots_ / (name + ".png")).string() + " 2>/dev/null";
        (void)std::system(command.c_str());
    }

    Seen& seen_;
    fs::path shots_;
    int stage_ = 0;
    int frames_ = 0;
    int settled_ = 0;
};

TEST(ShareGalleryXvfb, APublicAlbumFromTheLinkWindowToItsGallery) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    kavelon_desktop::testing::AlbumWeb web;
    const std::array<std::array<std::uint8_t, 3>, 3> colours{{{230, 40, 40}, {40, 200, 60}, {50, 80, 230}}};
    json resources = json::object();
    json children = json::array();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string id = std::to_string(i);
        const std::string bytes = kavelon_test::solid_jpeg(colours[i][0], colours[i][1], colours[i][2]);
        // The original and the preview get the same bytes; the test checks that thumbnails arrive,
        // not which of the two files they were made from.
        for (const char* kind : {"orig", "prev"}) {
            web.server.route("GET", fmt::format("/dl/{}/{}.jpg", kind, id),
                             kavelon_http_testing::ScriptedReply::text(200, bytes));
        }
        resources[id] = kavelon_desktop::testing::frame(
            id, id + ".jpg",
            {{"size", bytes.size()},
             {"original", fmt::format("https://dl.fake.test/orig/{}.jpg?sig=1", id)},
             {"xxxlPreview", fmt::format("https://dl.fake.test/prev/{}.jpg?sig=1", id)}});
        children.push_back(id);
    }
    web.serve_album(kavelon_desktop::testing::album_state(children, true, resources));
    auto source = std::make_shared<kavelon_desktop::DesktopShareSource>(
        web.transport, std::make_shared<kavelon_desktop::album_link::SystemAlbumClock>(),
        std::make_shared<ImmediateSleeper>());

    kavelon_base::TempDir shots("share-window-shots");
    // The error is kept outside the block, so the display is gone and the screenshots are copied
    // before anything is asserted about the run.
    std::optional<kavelon_desktop::ShellError> failed;
    Seen seen;
    {
        kavelon_test::ShellDisplay display;
        ASSERT_TRUE(display.started()) << "Xvfb did not start";
        const auto result = kavelon_desktop::run_native(
            "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
            [&](kavelon_desktop::ShellContext&) { return std::make_unique<ShareGalleryApp>(seen, source, shots.path()); });
        if (!result) failed = result.error();
    }
    // Placed ahead of the assertions below, as ASSERT_FALSE returns at once on failure and would
    // leave the remote source set for later tests in the process.
    kavelon_preview::media_source::switch_remote_source(nullptr);
    if (const char* keep = std::getenv("KAVELON_KEEP_SHOTS")) {
        std::error_code ec;
        // The error_code overload keeps a failed copy from throwing, and copying before the
        // assertions saves the pictures of a failed run as well.
        fs::copy(shots.path(), keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
    }
    ASSERT_FALSE(failed) << failed->message;
    EXPECT_TRUE(seen.window_shown);
    EXPECT_EQ(seen.thumbnails, 3u) << "stages: " << seen.stages.size();
    // Opening the link, listing the album and loading three previews must share one read of the
    // album page.
    EXPECT_EQ(web.count("/web/a/" + kavelon_desktop::testing::kAlbumKey), 1u);
}

}  // namespace
