// The window self-test's gallery and its frame over the application.

#include <algorithm>
#include <limits>

#include "kavelon_desktop/self_test_gallery.hpp"
#include "kavelon_desktop/self_test_window.hpp"

namespace kavelon_desktop {

namespace {

namespace fs = std::filesystem;

// Compares whole path elements, not text: "/a/bc/1.jpg" does not lie within "/a/b", although its
// text begins that way.
bool lies_within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const fs::path& part : folder) {
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

}  // namespace

// Climbs from the first image's folder until one holds every image: for "/p/a/1.jpg" and
// "/p/b/2.jpg", "/p/a" fails and "/p" is returned. An empty list, or bare file names without a
// folder, gives nothing.
std::optional<fs::path> common_image_folder(std::span<const fs::path> images) {
    if (images.empty()) return std::nullopt;
    fs::path folder = images.front().parent_path();
    while (!folder.empty()) {
        if (std::ranges::all_of(images, [&](const fs::path& p) { return lies_within(p, folder); })) return folder;
        // A root is its own parent, so without this stop the climb would never end.
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

std::size_t install_window_gallery(kavelon_app::KavelonApp& app, std::span<const fs::path> images) {
    if (const auto folder = common_image_folder(images)) {
        // A failed scan, or one that finds nothing, falls through to installing the listed images
        // one by one.
        if (const auto scanned = app.scan_folder_sync(*folder); scanned && *scanned > 0) return *scanned;
    }
    return install_local_gallery(app, images);
}

void window_self_test_frame(kavelon_app::KavelonApp& app, kavelon_ui::UiContext& ctx, WindowCounters& counters,
                            SharedOutcome& outcome) {
    app.ui(ctx);
    // The count stops at the type's maximum; wrapping to 0 would put it back below max_frames.
    if (counters.frames < std::numeric_limits<std::uint32_t>::max()) ++counters.frames;
    // The offset is the one the gallery clamped to its content last frame.
    const float offset = app.gallery.scroll_offset;
    // The target is set from the offset actually reached, so at the end of the content it stays
    // one step ahead instead of running away.
    if (counters.frames > counters.scroll_after) app.gallery.scroll_target = std::max(0.0f, offset + counters.scroll_step);
    counters.max_scroll = std::max(counters.max_scroll, offset);
    outcome.update([&](WindowOutcome& o) {
        o.frames = counters.frames;
        o.max_scroll = counters.max_scroll;
        o.scrolled = counters.max_scroll > 0.5f;
    });
    if (counters.frames >= counters.max_frames) {
        // A burst still being recorded is summed up on standard error now.
        app.chrome.scroll_tracker.close();
        ctx.request_close();
    } else {
        // Without a request the loop could wait for user input and the frame count would stall.
        ctx.repainter()->request_repaint();
    }
}

}  // namespace kavelon_desktop
