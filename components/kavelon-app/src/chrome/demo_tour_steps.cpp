/*
 * Runs the demo tour as a numbered sequence, one step for each call, against the abstract
 * DemoTourApp. A step first checks that what it needs is there, and if not it usually passes
 * without effect, so a small folder still gets through to the end. The tour's step number is the
 * only progress kept here; it also picks the caption shown for the step.
 */
#include "kavelon_app/chrome/demo_tour.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::demo_tour {

namespace {

namespace keys = i18n::keys;

// Indexed by step number, so the order must follow the cases of the switch in step(). The closing
// caption belongs to step 10, which has no case and falls to the default.
constexpr i18n::Key CAPTIONS[DEMO_TOUR_STEPS] = {
    keys::opening_the_folder_and_building_the_gallery,
    keys::selecting_2_4_similar_frames,
    keys::comparing_the_frames_side_by_side,
    keys::rotating_a_frame_by_90,
    keys::adjusting_brightness_in_sync,
    keys::cropping_the_frames_in_sync,
    keys::marking_a_reject,
    keys::reviewing_the_deletion_queue,
    keys::creating_a_tag,
    keys::exporting_the_frames_into_the_print_subfolder,
    keys::done,
};

// Moves the step number to the end so that the remaining steps are not tried, and leaves the
// reason to tell this from a normal finish.
void stop(DemoTour& tour, std::string reason) {
    tour.stop_reason = std::move(reason);
    tour.step = DEMO_TOUR_STEPS;
}

}  // namespace

// A step number at or past the end gives the last caption instead of reading beyond the array.
i18n::Key caption(std::uint64_t step) { return CAPTIONS[step < DEMO_TOUR_STEPS ? step : DEMO_TOUR_STEPS - 1]; }

// Returning before the increment at the bottom repeats the same step on the next call; breaking
// out of the switch moves on, even if the step had nothing to do.
std::expected<void, std::string> step(DemoTour& tour, DemoTourApp& app, kavelon_ui::UiContext& ctx) {
    if (tour.finished()) return {};
    switch (tour.step) {
    case 0: {
        const auto frames = app.frame_ids();
        if (!frames) return {};  // the gallery is still loading: the next step tries again
        if (frames->empty()) {
            stop(tour, std::string(i18n::tr(keys::the_demo_tour_stopped_the_chosen_folder)));
            return {};
        }
        break;
    }
    case 1: {
        const auto frames = app.frame_ids().value_or(std::vector<kavelon_domain::PhotoId>{});
        // A folder with one frame gets just that one toggled.
        for (std::size_t i = 0; i < frames.size() && i < 2; ++i) app.toggle_selection(frames[i]);
        break;
    }
    case 2:
        // With fewer than two frames no comparison is started, and the three steps after this one
        // test for a recipe themselves.
        if (app.frame_ids().value_or(std::vector<kavelon_domain::PhotoId>{}).size() >= 2) app.start_comparison(ctx);
        break;
    case 3:
        if (auto recipe = app.first_compare_recipe()) {
            // Quarter turns wrap around: 0 becomes 1, and 3 becomes 0.
            recipe->rotation_quarters = static_cast<std::uint8_t>((recipe->rotation_quarters + 1) % 4);
            app.set_compare_recipe(*recipe);
        }
        break;
    case 4:
        if (auto recipe = app.first_compare_recipe()) {
            recipe->brightness = DEMO_TOUR_BRIGHTNESS;
            recipe->contrast = DEMO_TOUR_CONTRAST;
            app.set_compare_recipe(*recipe);
        }
        break;
    case 5:
        // A first recipe is there exactly while a comparison is open.
        if (app.first_compare_recipe()) app.set_compare_crop(DEMO_TOUR_CROP);
        break;
    case 6:
        if (const auto frames = app.frame_ids(); frames && !frames->empty()) app.toggle_reject(frames->front());
        break;
    case 7:
        if (app.any_marked_for_deletion()) app.request_deletion_review();
        break;
    case 8:
        // Existing tags are enough, so a second run does not try to create the same tag again.
        if (!app.has_tags()) {
            if (auto created = app.create_tag(DEMO_TOUR_TAG_NAME, DEMO_TOUR_TAG_COLOR); !created) {
                // stop takes its own copy of the text, so the error can still be returned on the
                // next line.
                stop(tour, created.error());
                return std::unexpected(created.error());
            }
        }
        break;
    case 9: {
        std::vector<kavelon_domain::PhotoId> ids = app.comparison_set();
        // Without a comparison set the first frame stands in, and with no frames at all nothing is
        // exported.
        if (ids.empty()) {
            if (const auto frames = app.frame_ids(); frames && !frames->empty()) ids.push_back(frames->front());
        }
        if (!ids.empty()) app.export_plain(tour.print_dir, ids);
        break;
    }
    default:
        break;
    }
    ++tour.step;
    return {};
}

}  // namespace kavelon_app::demo_tour
