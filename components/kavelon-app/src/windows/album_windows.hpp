#pragma once
// The two album windows: on the user's Disk, and as a new local folder.
// Both are anchored at the centre and close with their own buttons.

#include <imgui.h>

#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

class AlbumWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_album_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override {
        return {WindowKind::Anchored, true, ImVec2(420.0f, 0.0f),
                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
};

class LocalAlbumWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_local_album_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override {
        return {WindowKind::Anchored, true, ImVec2(460.0f, 0.0f),
                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
};

namespace album_window {
// Stable ids of the windows' buttons and fields, the same in every language.
inline constexpr const char* CREATE_ID = "###kavelon_album_create";
inline constexpr const char* CANCEL_ID = "###kavelon_album_cancel";
inline constexpr const char* BROWSE_ID = "###kavelon_album_browse";
inline constexpr const char* NAME_ID = "##kavelon_album_name";
inline constexpr const char* PLACE_ID = "##kavelon_album_place";
}  // namespace album_window

}  // namespace kavelon_app
