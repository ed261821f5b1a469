#pragma once
// The layout of an export (tag folders, orientation, volumes, print sizes),
// stored under "export_layout" as a versioned "key=value" text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_settings {

enum class ExportMode : std::uint8_t { Originals = 0, Edited = 1, Both = 2 };

// Volume size of a split export.
enum class CapacityProfile : std::uint8_t { Cd650 = 0, Cd700 = 1, Dvd = 2, Dvd9 = 3, Bd = 4, Custom = 5 };

namespace capacity {
// "cd650", "cd700", "dvd", "dvd9", "bd", "custom".
[[nodiscard]] std::string_view token(CapacityProfile profile);
// The profile of exactly one of those words after trimming; never fails.
[[nodiscard]] std::optional<CapacityProfile> from_token(std::string_view text);
}  // namespace capacity

// Volumes as folders or as disc images.
enum class VolumeFormat : std::uint8_t { Dirs = 0, Iso = 1 };

// Which tags place a frame in tag folders.
enum class TagRule : std::uint8_t { All = 0, Enabled = 1, First = 2 };

// The print formats an export may lay out, in no particular order.
inline constexpr std::string_view PRINT_FORMATS[] = {"10x15", "13x18", "A5", "A4"};

struct ExportLayoutSetting {
    bool by_tags = false;
    bool by_orientation = false;
    ExportMode mode = ExportMode::Both;
    // Kept as stored: it may come from a restored backup, so the export
    // checks it with `is_plain_folder_name` before using it.
    std::string root = "print";
    bool volumes = false;
    CapacityProfile capacity = CapacityProfile::Cd700;
    std::uint32_t custom_mib = 0;  // 0..2,000,000
    std::uint8_t reserve = 2;      // percent per volume, 0..50
    VolumeFormat vol_format = VolumeFormat::Dirs;
    bool for_print = false;
    std::vector<std::string> formats;  // items of PRINT_FORMATS, no repeats
    std::uint32_t dpi = 300;           // 1..9600
    TagRule tag_rule = TagRule::All;
    bool links = false;  // relative links instead of copies

    friend bool operator==(const ExportLayoutSetting&, const ExportLayoutSetting&) = default;

    // The setting contract. The default holds for an absent key only: a
    // stored text without a readable `mode` gives Originals.
    using Value = ExportLayoutSetting;
    static constexpr std::string_view key = "export_layout";
    static ExportLayoutSetting default_value() { return {}; }
    static std::expected<ExportLayoutSetting, std::string> decode(std::string_view text);
    static std::string encode(const ExportLayoutSetting& value);
};

// Exactly one ordinary folder name: not empty, not "." or "..", and without
// "/", "\" or NUL, so it cannot leave the folder it is joined to.
[[nodiscard]] bool is_plain_folder_name(std::string_view name);

}  // namespace kavelon_settings
