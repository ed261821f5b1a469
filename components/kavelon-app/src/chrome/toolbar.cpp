/*
 * Lays out the toolbar's content as one full-width group: logo, name and menus, then the commands,
 * then a text with the source and the current view. The menus and commands get the caller's
 * ToolbarRequests, where sources to open are noted for later, while a click on the logo opens the
 * about window at once. The state text only reads the gallery and the central view.
 */
#include <algorithm>

#include <imgui.h>

#include "chrome/toolbar_actions.hpp"
#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key ABOUT{245};
constexpr i18n::Key NO_SOURCE{133};
constexpr i18n::Key SOURCE_DISK{131};
constexpr i18n::Key SOURCE_FOLDER{132};
constexpr i18n::Key SOURCE_LINK{134};
constexpr i18n::Key NOT_SIGNED_IN{204};
constexpr i18n::Key GALLERY{89};
constexpr i18n::Key COMPARISON{541};
}  // namespace keys

constexpr float LOGO_SIZE = 22.0f;
constexpr std::string_view PRODUCT = "Kavelon";

using widgets::text;

std::string source_label(const std::optional<kavelon_domain::PhotoSource>& source) {
    if (!source) return text(keys::NO_SOURCE);
    if (std::holds_alternative<kavelon_domain::YandexDiskSource>(*source)) return text(keys::SOURCE_DISK);
    if (const auto* local = std::get_if<kavelon_domain::LocalSource>(&*source)) {
        const std::string shown = kavelon_domain::source::display_path(std::string_view(local->root));
        return i18n::tr_format(keys::SOURCE_FOLDER, {{"arg0", i18n::Arg::text(shown)}});
    }
    // The empty, Disk and local cases have returned by now. std::get throws if the variant holds
    // anything but a share link, so a new kind of source needs its own branch above.
    const auto& link = std::get<kavelon_domain::ShareLinkSource>(*source).link;
    return i18n::tr_format(keys::SOURCE_LINK, {{"arg0", i18n::Arg::text(link.link)}});
}

i18n::Key state_label(kavelon_domain::AppState view) {
    switch (view) {
        case kavelon_domain::AppState::Gallery:
            return keys::GALLERY;
        case kavelon_domain::AppState::Comparing:
            return keys::COMPARISON;
        default:
            return keys::NOT_SIGNED_IN;
    }
}

}  // namespace

void KavelonApp::toolbar(kavelon_ui::UiContext& ctx, ToolbarRequests& requests) {
    // The 16 equals the window's side margins, 8 on each side: a work area of 1280 leaves 1264.
    // The lower bound keeps a very narrow window from giving a negative width.
    const float width = std::max(ImGui::GetMainViewport()->WorkSize.x - 16.0f, 0.0f);
    ImGui::BeginGroup();
    // First row: the logo, the name and the menu bar.
    if (chrome.brand_logo) {
        ImGui::Image(chrome.brand_logo->imgui_id(), ImVec2(LOGO_SIZE, LOGO_SIZE));
        // The tooltip and the click test both refer to the last item, so they must come before
        // anything else is drawn.
        widgets::hover(keys::ABOUT);
        if (ImGui::IsItemClicked()) open_about(*this);
        ImGui::SameLine();
    }
    // Lowers the plain text so that it lines up with the framed menu items beside it.
    ImGui::AlignTextToFramePadding();
    widgets::strong(PRODUCT);
    widgets::row_separator();
    menu_bar(ctx, requests);
    toolbar_commands(ctx, requests);
    toolbar_state();
    // An item without height that stretches the group to the full width, however short the rows
    // are.
    ImGui::Dummy(ImVec2(width, 0.0f));
    ImGui::EndGroup();
}

void KavelonApp::toolbar_state() {
    ImGui::TextUnformatted(source_label(gallery.source).c_str());
    ImGui::SameLine();
    ImGui::BeginGroup();
    if (gallery.loading) {
        ImGui::TextUnformatted(gallery.load_progress.label().c_str());
        ImGui::SameLine();
    }
    ImGui::TextUnformatted(text(state_label(chrome.central_view)).c_str());
    ImGui::EndGroup();
}

}  // namespace kavelon_app
