#pragma once
// Opening the compare view over the comparison set, or the single editor
// over one frame, the way the application does it: only frames with a
// local file, the stored switches, the marks of the deletion queue and the
// stored recipes seeded as they are.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/deletion.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace kavelon_edit {

// A photo offered to the view; only one with a local file can be shown.
struct OpenCandidate {
    kavelon_domain::PhotoId id;
    std::string name;
    std::optional<std::filesystem::path> local_path;
};

using RecipePairs = std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipe>>;

struct OpenRequest {
    std::vector<OpenCandidate> photos;  // the comparison set in order, or the viewer's photo
    bool single_editor = false;
    std::map<kavelon_domain::PhotoId, TextureRef> textures;  // the window's previews of them
    kavelon_domain::OverlaySettings overlay;
    kavelon_settings::KeyBindings keybindings;
    const kavelon_domain::DeletionQueue* deletion = nullptr;
    bool golden = false;  // the set was just taken from a golden selection
    // Called only when the view opens, in this order.
    std::function<kavelon_settings::CompareUiLoad()> read_ui_state;
    std::function<RecipePairs(std::span<const CompareFrame>)> stored_recipes;
};

struct Opened {
    std::optional<Comparison> comparison;
    // For the status line: why nothing opened, or a failed state read.
    std::optional<i18n::Message> status;
};

Opened open_comparison(OpenRequest request, CompareServices services);

// Each frame's stored recipe, when it was made on the current version of
// the frame's file; the others open neutral.
RecipePairs stored_recipes(const StoredEdits& edits, std::span<const CompareFrame> frames);

}  // namespace kavelon_edit
