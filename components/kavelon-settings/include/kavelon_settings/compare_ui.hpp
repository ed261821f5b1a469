#pragma once
// The comparison's window state, stored under "compare_ui" as a versioned
// "key=value" text and read at each start of a comparison.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kavelon_settings {

// Where the edit panel sits beside the frames.
enum class EditPanelSide : std::uint8_t { Top = 0, Right = 1, Left = 2 };

// Automatic leaves it to the comparison whether the edit panel shows.
enum class EditPanelMode : std::uint8_t { Automatic = 0, Shown = 1, Hidden = 2 };

struct CompareUiState {
    bool fullscreen = true;
    EditPanelSide side = EditPanelSide::Right;
    EditPanelMode edit = EditPanelMode::Automatic;
    bool view = true;      // synchronised view
    bool edit_all = true;  // synchronised edits
    bool crop = true;      // synchronised crop
    bool exif = false;     // capture-data panel
    bool histogram = false;

    friend bool operator==(const CompareUiState&, const CompareUiState&) = default;

    using Value = CompareUiState;
    static constexpr std::string_view key = "compare_ui";
    static CompareUiState default_value() { return {}; }
    static std::expected<CompareUiState, std::string> decode(std::string_view text);
    static std::string encode(const CompareUiState& value);
};

}  // namespace kavelon_settings
