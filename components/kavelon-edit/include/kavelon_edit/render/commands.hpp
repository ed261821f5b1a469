#pragma once
// What the compare view and its render worker say to each other. Every
// recipe and setting inside is a copy taken when the record was built, so
// the worker never reads the view.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/histogram.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_edit::render {

using kavelon_image::histogram::Histograms;

struct RenderJob {
    // The frame with its recipe applied.
    struct Plain {
        friend bool operator==(const Plain&, const Plain&) = default;
    };
    // The frame as the profile would publish it.
    struct Publication {
        kavelon_domain::PublicationSettings settings;
        friend bool operator==(const Publication&, const Publication&) = default;
    };
    // The frame against the reference frame, each with its own recipe.
    struct Difference {
        kavelon_domain::PhotoId reference;
        kavelon_domain::DifferenceSettings settings;
        kavelon_domain::EditRecipe reference_recipe;
        friend bool operator==(const Difference&, const Difference&) = default;
    };

    std::variant<Plain, Publication, Difference> kind = Plain{};

    friend bool operator==(const RenderJob&, const RenderJob&) = default;
};

struct Command {
    // Decode the file and render it plainly with the recipe. The failure
    // text, if any, is written in `lang`: the language of the view that
    // asked, not the worker thread's.
    struct Load {
        kavelon_domain::PhotoId photo;
        std::filesystem::path path;
        kavelon_domain::EditRecipe recipe;
        i18n::Lang lang = i18n::Lang::Ru;
    };
    // Render the photo's decoded frame again.
    struct Render {
        kavelon_domain::PhotoId photo;
        kavelon_domain::EditRecipe recipe;
        RenderJob job;
    };

    std::variant<Load, Render> value;
};

struct Message {
    struct Rendered {
        kavelon_domain::PhotoId photo;
        kavelon_domain::EditRecipe recipe;  // the recipe the image shows
        kavelon_image::Rgba8Image image;
        bool difference = false;
        std::unique_ptr<Histograms> histograms;  // none for difference images
    };
    struct AutoEnhance {
        kavelon_domain::PhotoId photo;
        kavelon_domain::EditRecipe recipe;
    };
    struct Exif {
        kavelon_domain::PhotoId photo;
        kavelon_image::ExifSummary summary;
    };
    // The upright pixel size of the file itself, not of the working image.
    struct SourceSize {
        kavelon_domain::PhotoId photo;
        kavelon_image::ImageSize size;
    };
    // The frame cannot be prepared; the text is for the user.
    struct Failed {
        kavelon_domain::PhotoId photo;
        std::string text;
    };

    std::variant<Rendered, AutoEnhance, Exif, SourceSize, Failed> value;

    const kavelon_domain::PhotoId& photo() const {
        return std::visit([](const auto& m) -> const kavelon_domain::PhotoId& { return m.photo; }, value);
    }
};

}  // namespace kavelon_edit::render
