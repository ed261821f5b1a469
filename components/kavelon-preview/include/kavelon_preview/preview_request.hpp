#pragma once
// The viewer's preview requests and what decoding sends back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/perceptual_hash.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_image/histogram.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/preview_cache_backend.hpp"

namespace kavelon_preview {

using ChannelHistograms = kavelon_image::histogram::Histograms;

// Long-side caps of the full-size tier by the viewer's detail setting.
inline constexpr std::uint32_t MAX_SIDE_CHOICES[] = {2560, 4096, 6144};

struct Request {
    // Filled by the caller.
    kavelon_domain::PhotoId id;
    std::filesystem::path path;  // local or remote
    kavelon_domain::EditRecipe recipe;  // the identity for the unedited view
    std::uint32_t max_side = 2560;
    bool want_histogram = false;
    bool original = false;  // the before-and-after request of the unedited frame
    kavelon_domain::HashAlgorithm hash_algorithm = kavelon_domain::HashAlgorithm::AreaAverage;
    PreviewCacheEncoding encoding = ENCODING_LOSSLESS_WEBP;

    // Stamped by the loader when it accepts the request.
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point submitted_at{};
    std::uint8_t start_tier = 1;
    i18n::Lang lang = i18n::Lang::Ru;  // of the interface, for failure texts
};

// A request is tracked by its frame and whether it is the unedited view.
struct RequestKey {
    kavelon_domain::PhotoId id;
    bool original = false;
    friend auto operator<=>(const RequestKey&, const RequestKey&) = default;
};

struct PreviewMessage {
    // One finished tier, 8-bit RGBA with straight alpha.
    struct Ready {
        std::optional<std::uint64_t> cache_key;  // the request's full-size key
        kavelon_domain::PhotoId id;
        kavelon_image::Rgba8Image image;
        kavelon_image::ExifSummary exif;  // empty while not known yet
        kavelon_domain::EditRecipe recipe;
        std::optional<ChannelHistograms> histogram;
        std::uint64_t generation = 0;
        bool original = false;
        PreviewSize tier = PreviewSize::Medium;
    };
    // In the interface language.
    struct Failed {
        std::string text;
    };

    std::variant<Ready, Failed> value;
};

// One full-size tier for the store thread to encode and store.
struct StoreJob {
    kavelon_image::Rgba8Image image;
    std::uint64_t key = 0;
    kavelon_domain::HashAlgorithm hash_algorithm = kavelon_domain::HashAlgorithm::AreaAverage;
    PreviewCacheEncoding encoding = ENCODING_LOSSLESS_WEBP;
    PreviewSize tier = PreviewSize::Full;
    kavelon_domain::PhotoId id{};  // the frame it shows
};

}  // namespace kavelon_preview
