// The ten user actions of the headless scenario and their checks.

#include "self_test/scenario.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "kavelon_desktop/self_test_gallery.hpp"
#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_desktop::self_test {

namespace {

using kavelon_domain::AppState;
using kavelon_domain::PhotoId;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Two frames are enough to start a comparison. With fewer ids the selection step expects just
// those, so one image passes there and fails at start_comparison.
std::size_t expected_selection(const Scenario& s) { return std::min<std::size_t>(s.ids.size(), 2); }

// The review opens once the marked files are captured on their worker; the
// frame's own poll opens it.
void open_review(Scenario& s) {
    s.app.request_deletion_review();
    // The wait ends after ten seconds even if the review never opens; the caller checks the panel
    // again to tell the two cases apart.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.app.catalogue.marks.panel().review_open && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // No window draws frames here, so this loop makes the poll itself. Without this call the
        // finished capture would not be taken over and the review would stay closed.
        s.app.apply_deletion_outcomes(s.ui);
    }
}

bool review_open(const kavelon_app::KavelonApp& app) { return app.catalogue.marks.panel().review_open; }

}  // namespace

Scenario::Scenario(std::span<const std::filesystem::path> list) : images(list.begin(), list.end()) {
    // The steps check state, not pixels. The view's render worker is never
    // joined, and one still rendering as the process ends would run the
    // image routines after their shared state is gone.
    app.compare.decode = [](const std::filesystem::path&) -> std::expected<kavelon_image::Rgba8Image, std::string> {
        return std::unexpected(std::string("frames are not decoded in the headless self-test"));
    };
    // The ids come from the same function and the same list that install_local_gallery uses later,
    // so they match the items of the installed gallery.
    for (const auto& item : build_items(images)) ids.push_back(item.id);
}

// Must run before the other steps, as it looks at the state of the untouched application.
StepResult check_construct(Scenario& s) {
    const AppState state = s.app.chrome.central_view;
    if (state == AppState::Unauthenticated) return {};
    return fail(fmt::format("unexpected initial state: {}", kavelon_domain::debug_name(state)));
}

// Each supplied path has to become one gallery item; a smaller or larger count fails.
StepResult install_gallery(Scenario& s) {
    if (s.images.empty()) return fail("no preview fixtures were supplied");
    const std::size_t shown = install_local_gallery(s.app, s.images);
    if (shown == s.images.size()) return {};
    return fail(fmt::format("expected {} frames, got {}", s.images.size(), shown));
}

StepResult select_frames(Scenario& s) {
    const std::size_t wanted = expected_selection(s);
    // Toggling selects a frame only if it was not selected before, so this step counts on an empty
    // selection.
    for (std::size_t i = 0; i < wanted; ++i) s.app.toggle_selection(s.ids[i]);
    const std::size_t selected = s.app.selection.comparison.len();
    if (selected == wanted) return {};
    return fail(fmt::format("expected {} selected, got {}", wanted, selected));
}

StepResult start_comparison(Scenario& s) {
    s.app.start_comparison(s.ui);
    const auto& open = s.app.compare.open;
    // A comparison of one frame does not count, because the crop and edit steps need a second
    // frame to show that a change spreads.
    if (open && open->entries.size() >= 2) return {};
    return fail(fmt::format("comparison did not start: {}",
                            open ? fmt::format("Some({})", open->entries.size()) : std::string("None")));
}

StepResult sync_crop(Scenario& s) {
    auto& open = s.app.compare.open;
    if (!open) return fail("no comparison session");
    const kavelon_domain::NormalizedCrop crop{0.1f, 0.1f, 0.8f, 0.8f};
    // The crop is set on frame 0 alone; finding it on all the frames proves that the session
    // passes it on.
    open->set_crop(0, crop);
    const auto recipes = open->recipes();
    const auto reached = std::ranges::count_if(recipes, [&](const auto& frame) { return frame.recipe.crop == crop; });
    // The size test keeps an empty or single-frame session from passing, where reached would equal
    // the size without anything being synchronised.
    if (recipes.size() >= 2 && static_cast<std::size_t>(reached) == recipes.size()) return {};
    return fail(fmt::format("crop reached {} of {} frames", reached, recipes.size()));
}

StepResult sync_edit(Scenario& s) {
    auto& open = s.app.compare.open;
    if (!open) return fail("no comparison session");
    kavelon_domain::EditRecipe recipe;
    recipe.brightness = 0.2f;
    // Replaces the recipe of frame 0 as a whole, with everything but brightness at its default.
    open->set_recipe(0, recipe);
    const auto recipes = open->recipes();
    // Any brightness other than zero counts as reached; the exact value 0.2 is not compared.
    const auto reached =
        std::ranges::count_if(recipes, [](const auto& frame) { return frame.recipe.brightness != 0.0f; });
    if (recipes.size() >= 2 && static_cast<std::size_t>(reached) == recipes.size()) return {};
    return fail(fmt::format("edit reached {} of {} frames", reached, recipes.size()));
}

// Marks the first frame so that the following review has something to show. The queue must then
// hold exactly one entry, which assumes that nothing was marked earlier.
StepResult mark_reject(Scenario& s) {
    const PhotoId first = s.ids.empty() ? PhotoId("") : s.ids.front();
    s.app.catalogue.marks.toggle_reject_all(std::span(&first, 1));
    const std::size_t marked = s.app.catalogue.marks.panel().queue.len();
    if (marked == 1) return {};
    return fail(fmt::format("expected 1 marked frame, got {}", marked));
}

StepResult review_deletion(Scenario& s) {
    open_review(s);
    if (review_open(s.app)) return {};
    return fail("deletion review did not open");
}

// The catalogue is expected to start empty, so the new tag must be the only one.
StepResult create_tag(Scenario& s) {
    auto& tags = s.app.catalogue.tags;
    const auto created = tags.create_tag("self-test", kavelon_domain::TagColor{229, 57, 53});
    if (!created) return fail(fmt::format("tag was not created: {}", created.error().display()));
    const std::size_t count = tags.catalog().size();
    if (count == 1) return {};
    return fail(fmt::format("expected 1 tag, got {}", count));
}

// The review opened by review_deletion must still be on top. Both the return value and the panel
// are checked, since closing some other window would also return true.
StepResult escape_closes_review(Scenario& s) {
    if (!review_open(s.app)) return fail("review was not open before Escape");
    const bool closed = s.app.close_topmost_window();
    if (closed && !review_open(s.app)) return {};
    return fail("Escape did not close the review window");
}

}  // namespace kavelon_desktop::self_test
