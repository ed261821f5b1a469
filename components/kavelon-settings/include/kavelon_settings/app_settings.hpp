#pragma once
// The general settings of the settings window, stored under
// "app_settings" as a versioned "key=value" text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_settings {

// Long side of the viewer's sharpest preview: 2560, 4096 or 6144 pixels.
enum class PreviewDetail : std::uint8_t { Economy = 0, Standard = 1, Maximum = 2 };

// Thumbnail edge: 256, 320 or 512 pixels.
enum class ThumbnailSize : std::uint8_t { Small = 0, Regular = 1, Large = 2 };

// How stored previews are encoded.
enum class PreviewCacheEncoding : std::uint8_t { LosslessWebp = 0, JpegHigh = 1, JpegCompact = 2 };

// What a delivery sends.
enum class DeliveryContent : std::uint8_t { Originals = 0, Edited = 1, Both = 2 };

inline constexpr std::uint64_t MIB = 1'048'576;

struct AppSettings {
    PreviewDetail detail = PreviewDetail::Standard;
    ThumbnailSize thumb = ThumbnailSize::Regular;
    std::uint32_t ttl = 30;        // preview-store lifetime in days, 1..365
    std::uint32_t budget = 5120;   // preview-store budget in MiB, 64..32768
    PreviewCacheEncoding cache_encoding = PreviewCacheEncoding::LosslessWebp;
    bool hide_rejected = false;    // frames marked for deletion leave the gallery
    DeliveryContent delivery = DeliveryContent::Both;
    bool send_stats = true;        // consent to anonymous usage statistics
    bool send_exif = true;         // consent to anonymous camera statistics
    std::uint8_t quality = 92;     // JPEG quality of edited copies, 1..100
    bool frame_timing = false;     // frame times in the status bar
    kavelon_domain::HashAlgorithm hash = kavelon_domain::HashAlgorithm::AreaAverage;
    bool relay = false;            // a TURN relay may carry internet transfers

    [[nodiscard]] std::uint64_t budget_bytes() const { return budget * MIB; }

    friend bool operator==(const AppSettings&, const AppSettings&) = default;

    // The setting contract.
    using Value = AppSettings;
    static constexpr std::string_view key = "app_settings";
    static AppSettings default_value() { return {}; }
    // Never fails: starts from the defaults and takes each field it reads.
    static std::expected<AppSettings, std::string> decode(std::string_view text);
    static std::string encode(const AppSettings& value);
};

}  // namespace kavelon_settings
