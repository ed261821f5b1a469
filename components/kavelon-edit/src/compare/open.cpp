/*
 * Decides whether a view may open, then builds it in a fixed order. Frames are filtered and
 * counted first, so a refused request starts no worker and calls neither callback. After that the
 * comparison is constructed, the stored switches and deletion marks are applied, and the stored
 * recipes are seeded last.
 */
#include "kavelon_edit/compare/open.hpp"

#include "kavelon_domain/selection.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_edit {
namespace {

// The single editor edits the viewer's photo or nothing.
std::vector<CompareFrame> local_frames(const std::vector<OpenCandidate>& photos, bool single_editor) {
    std::vector<CompareFrame> frames;
    for (const OpenCandidate& photo : photos) {
        if (photo.local_path) frames.push_back({photo.id, photo.name, *photo.local_path});
        // Stops at the first photo even when it has no local file: a second photo is not taken
        // instead, the list stays empty and the editor is refused.
        if (single_editor) break;
    }
    return frames;
}

i18n::Message refusal(bool single_editor) {
    if (single_editor) return i18n::Message(i18n::keys::editing_needs_the_frames_local_file);
    return i18n::Message(i18n::keys::comparison_needs_min_comparison_max_comparison_local,
                           {{"MIN_COMPARISON", i18n::Arg::integer(kavelon_domain::MIN_COMPARISON)},
                            {"MAX_COMPARISON", i18n::Arg::integer(kavelon_domain::MAX_COMPARISON)}});
}

// A comparison set larger than the view can show is refused rather than
// cut short silently.
bool acceptable(const std::vector<CompareFrame>& frames, const OpenRequest& request) {
    if (request.single_editor) return frames.size() == 1;
    return frames.size() >= kavelon_domain::MIN_COMPARISON && frames.size() <= kavelon_domain::MAX_COMPARISON;
}

void apply_stored_state(Comparison& view, const OpenRequest& request,
                        const kavelon_settings::CompareUiState& state) {
    view.overlay = request.overlay;
    view.keybindings = request.keybindings;
    view.apply_ui_state(state);
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        view.marks[i] = request.deletion && request.deletion->contains(view.entries[i].id) ? 1 : 0;
    }
    // Marks copied from the deletion queue are not a change made in the view, so they must not
    // count as one.
    view.marks_changed = false;
    view.golden_mode = request.golden && !request.single_editor;
    if (!request.single_editor) return;
    // These lines override what apply_ui_state set, so they must follow it; the stored fullscreen
    // value is kept aside in stored_fullscreen.
    view.single_editor = true;
    view.fullscreen = false;
    view.stored_fullscreen = state.fullscreen;
    view.edit_panel = kavelon_settings::EditPanelMode::Shown;
}

}  // namespace

Opened open_comparison(OpenRequest request, CompareServices services) {
    std::vector<CompareFrame> frames = local_frames(request.photos, request.single_editor);
    if (!acceptable(frames, request)) return {std::nullopt, refusal(request.single_editor)};

    Opened opened;
    // Passes frames as a copy, because the stored_recipes callback below still reads them.
    auto& view = opened.comparison.emplace(frames, request.textures, std::move(services));
    const kavelon_settings::CompareUiLoad ui =
        request.read_ui_state ? request.read_ui_state() : kavelon_settings::CompareUiLoad{};
    opened.status = ui.status;
    apply_stored_state(view, request, ui.state);
    if (request.stored_recipes) view.seed_recipes(request.stored_recipes(frames));
    return opened;
}

RecipePairs stored_recipes(const StoredEdits& edits, std::span<const CompareFrame> frames) {
    RecipePairs pairs;
    for (const CompareFrame& frame : frames) {
        // The stamp joins size and modification time: a file that has since grown from 2000 to
        // 2100 bytes gives another stamp, so its frame gets no pair.
        if (auto recipe = edits.recipe_made_on(frame.id, edit_store::local_source_version(frame.path))) {
            pairs.emplace_back(frame.id, *recipe);
        }
    }
    return pairs;
}

}  // namespace kavelon_edit
