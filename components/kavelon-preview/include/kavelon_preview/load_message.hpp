#pragma once
// What a gallery load session tells the UI thread, and what it is asked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/perceptual_hash.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_preview/preview_cache_backend.hpp"

namespace kavelon_preview {

using kavelon_domain::HashAlgorithm;
using kavelon_domain::PhotoId;

struct LoadMessage {
    // The finished gallery of the source.
    struct Gallery {
        std::unique_ptr<kavelon_gallery::Gallery> gallery;
    };
    // One thumbnail, 8-bit RGBA with straight alpha.
    struct Thumbnail {
        std::optional<std::uint64_t> cache_key;
        PhotoId id;
        kavelon_image::Rgba8Image image;
        std::uint64_t perceptual_hash = 0;
    };
    struct ThumbnailFailed {
        PhotoId id;
        std::string error;
    };
    // The whole load failed; the text is said by the UI thread that shows it.
    struct Error {
        i18n::Message text;
    };
    // Progress of the scan or listing, and its final photo count.
    struct Scanned {
        std::uint64_t count = 0;
    };
    // Progress of building a local gallery.
    struct Building {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    // The gallery has been sent; thumbnails may follow. `notice` says what
    // the gallery lacks (a listing cut off at its page limit); the UI shows
    // it as the final status.
    struct Done {
        std::optional<i18n::Message> notice;
    };

    std::variant<Gallery, Thumbnail, ThumbnailFailed, Error, Scanned, Building, Done> value;
};

// One grid cell's wish for a thumbnail.
struct ThumbnailRequest {
    PhotoId id;
    std::filesystem::path path;  // the item's media path, local or remote
};

struct ThumbnailSettings {
    SharedPreviewCache cache;  // none: every thumbnail is decoded
    std::uint32_t thumbnail_size = 320;  // longest side: 256, 320 or 512
    HashAlgorithm hash_algorithm = HashAlgorithm::AreaAverage;
};

}  // namespace kavelon_preview
