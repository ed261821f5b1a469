#pragma once
// One frame of the compare view and the record of one history step.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_edit/compare/texture.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/histogram.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_image/metadata.hpp"

namespace kavelon_edit {

using ChannelHistograms = kavelon_image::histogram::Histograms;

// A frame handed to a new view: the photo, its display name and the local
// file the worker decodes.
struct CompareFrame {
    kavelon_domain::PhotoId id;
    std::string name;
    std::filesystem::path path;
};

struct Pan {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Pan&, const Pan&) = default;
};

struct Entry {
    std::optional<kavelon_image::ExifSummary> exif;
    std::optional<FrameTexture> texture;
    kavelon_domain::PhotoId id;
    std::string name;
    std::filesystem::path path;
    std::optional<i18n::Message> error;  // failure of the last decode or render
    std::optional<ChannelHistograms> histograms;
    // Upright pixel size of the file, once the worker has read it.
    std::optional<kavelon_image::ImageSize> source_size;
    kavelon_domain::EditRecipe recipe;
    std::optional<kavelon_domain::EditRecipe> rendered_recipe;
    std::optional<kavelon_domain::EditRecipe> auto_recipe;
    Pan pan;
    float zoom = 1.0f;       // 0.1 … 8 of the fitted size
    float fit_scale = 1.0f;  // reported by the cell
    bool is_difference = false;

    // Neither an image nor a failure yet.
    bool preparing() const { return !texture && !error; }
};

// The state before one edit step: frames by position, not by photo.
struct EditSnapshot {
    std::optional<std::size_t> active;
    std::vector<kavelon_domain::EditRecipe> recipes;
};

}  // namespace kavelon_edit
