/*
 * Draws the menu bar and routes its clicks. An item either acts on the app at once, such as by
 * setting a window flag or starting an export, or leaves a mark in requests for the caller to act
 * on. Which file items appear depends on the desktop flag, the configured backends, the sign-in
 * and the kind of source in the gallery. A tooltip belongs to the item drawn just before it, so an
 * item and its hover call must stay together. refresh_site_content restarts the two site loaders.
 */
#include <imgui.h>

#include "chrome/toolbar_actions.hpp"
#include "chrome/view_modes.hpp"
#include "kavelon_app/app.hpp"
#include "viewer/lightbox.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key FILE{606};
constexpr i18n::Key VIEW{54};
constexpr i18n::Key HELP{538};
constexpr i18n::Key WHATS_NEW{257};
constexpr i18n::Key WHATS_NEW_HINT{258};
constexpr i18n::Key ABOUT{245};
constexpr i18n::Key UPDATE{254};
constexpr i18n::Key UPDATE_HINT{252};
constexpr i18n::Key OPEN_FOLDER{279};
constexpr i18n::Key DEMO_TOUR{832};
constexpr i18n::Key DESKTOP_ONLY{73};
constexpr i18n::Key PUBLIC_LINK{884};
constexpr i18n::Key SIGN_IN{59};
constexpr i18n::Key SIGN_IN_BY_VARIABLE{66};
constexpr i18n::Key SIGN_IN_UNAVAILABLE{65};
constexpr i18n::Key CREATE_DISK_ALBUM{744};
constexpr i18n::Key OPEN_DISK_FOLDER{5};
constexpr i18n::Key PHOTO_STREAM{11};
constexpr i18n::Key PHOTO_STREAM_HINT{12};
constexpr i18n::Key DISK_TRASH{14};
constexpr i18n::Key DISK_TRASH_HINT{15};
constexpr i18n::Key CREATE_ALBUM{745};
constexpr i18n::Key ROUTING{715};
constexpr i18n::Key SEND{789};
constexpr i18n::Key EXPORT_ZIP{399};
constexpr i18n::Key DATABASE{40};
constexpr i18n::Key DATABASE_HINT{474};
constexpr i18n::Key LOGS{895};
constexpr i18n::Key LOGS_HINT{896};
constexpr i18n::Key SETTINGS{200};
constexpr i18n::Key EXIT{201};
constexpr i18n::Key ALL{759};
constexpr i18n::Key EDITED{760};
constexpr i18n::Key ORIGINAL{761};
constexpr i18n::Key EDITED_HINT{762};
constexpr i18n::Key SWITCH_VIEW{525};
constexpr i18n::Key GOLDEN_HELP{860};
}  // namespace keys

using kavelon_settings::Action;
using kavelon_settings::EditedFilter;
using widgets::text;

const ImVec4 UPDATE_COLOUR = widgets::rgba(220, 38, 38);
// The bar is a child window one frame high, so scrolling is turned off; without the MenuBar flag
// BeginMenuBar would return false.
constexpr ImGuiWindowFlags BAR_FLAGS = ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;

// Read from the current bindings at each call, so a changed key shows up in the tooltip at once.
std::string chords(const KavelonApp& app, Action action) {
    return kavelon_settings::keybindings::hint(app.chrome.key_bindings, action);
}

// The label is also the ImGui ID, so two items in one menu must not have the same text. The result
// is true only in the frame of the click, and a disabled item does not return it.
bool item(i18n::Key key, bool enabled = true) { return ImGui::MenuItem(text(key).c_str(), nullptr, false, enabled); }

}  // namespace

void KavelonApp::menu_bar(kavelon_ui::UiContext& ctx, ToolbarRequests& requests) {
    // EndChild must run whatever BeginChild returns, while EndMenuBar and EndMenu may be called
    // only after their Begin returned true.
    ImGui::BeginChild("kavelon_menu_bar", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight()), false,
                      BAR_FLAGS);
    if (ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu(text(keys::FILE).c_str())) {
            file_menu(ctx, requests);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(text(keys::VIEW).c_str())) {
            view_menu();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(text(keys::HELP).c_str())) {
            if (item(keys::GOLDEN_HELP)) windows.golden_help = true;
            ImGui::EndMenu();
        }
        if (item(keys::WHATS_NEW)) open_changelog();
        widgets::hover(keys::WHATS_NEW_HINT);
        if (item(keys::ABOUT)) open_about(*this);
        if (requests.update_offer) {
            const std::string& version = requests.update_offer->version;
            ImGui::PushStyleColor(ImGuiCol_Text, UPDATE_COLOUR);
            // The click is stored and acted on last: the colour must be popped before the tooltip
            // is drawn, and the tooltip must follow its item directly.
            const bool update = ImGui::MenuItem(i18n::tr_format(keys::UPDATE, {{"arg0", i18n::Arg::text(version)}}).c_str());
            ImGui::PopStyleColor();
            widgets::hover(i18n::tr_format(keys::UPDATE_HINT, {{"arg0", i18n::Arg::text(version)}}));
            if (update) widgets::open_outside_address(ctx, requests.update_offer->link);
        }
        ImGui::EndMenuBar();
    }
    ImGui::EndChild();
}

void KavelonApp::file_menu(kavelon_ui::UiContext& ctx, ToolbarRequests& requests) {
    if (startup.desktop) {
        if (item(keys::OPEN_FOLDER)) requests.open_folder = true;
        if (item(keys::DEMO_TOUR)) requests.demo_tour = true;
        widgets::hover(chords(*this, Action::GlobalDemoTour));
    } else {
        // Shown disabled, so the result needs no check and the tooltip can still give the reason.
        item(keys::OPEN_FOLDER, false);
        widgets::hover(keys::DESKTOP_ONLY);
    }
    if (backends.disk_source && backends.disk_source->supports_stream()) {
        if (item(keys::PHOTO_STREAM)) open_disk_stream(ctx);
        widgets::hover(keys::PHOTO_STREAM_HINT);
    }
    // The sign-in is tested before item is called, so without one the entry is absent, not greyed
    // out.
    if (backends.disk_source && disk_signed_in() && item(keys::OPEN_DISK_FOLDER)) {
        open_disk_window(ctx);
    }
    if (backends.disk_source && backends.disk_source->supports_trash() && disk_signed_in()) {
        if (item(keys::DISK_TRASH)) open_disk_trash();
        widgets::hover(keys::DISK_TRASH_HINT);
    }
    // Opens the window with an empty link and no reason, whereas report_load_failure passes both.
    if (backends.share_source && item(keys::PUBLIC_LINK)) sources.share.show({}, std::nullopt);
    // Always disabled; only its tooltip changes, with the desktop flag.
    item(keys::SIGN_IN, false);
    widgets::hover(startup.desktop ? keys::SIGN_IN_BY_VARIABLE : keys::SIGN_IN_UNAVAILABLE);
    const bool local_source = gallery.source && std::holds_alternative<kavelon_domain::LocalSource>(*gallery.source);
    const bool disk_source = gallery.source && std::holds_alternative<kavelon_domain::YandexDiskSource>(*gallery.source);
    // With the Disk's album backend any source gets the item, which then
    // says why it cannot make an album; without it only a local folder.
    if (backends.album || (startup.desktop && local_source)) {
        // The Disk label needs both the album backend and a Disk source; a local folder gets the
        // plain one even with the backend.
        const i18n::Key label = backends.album && disk_source ? keys::CREATE_DISK_ALBUM : keys::CREATE_ALBUM;
        if (item(label)) create_album();
        widgets::hover(chords(*this, Action::GalleryCreateAlbum));
    }
    ImGui::Separator();
    if (item(keys::ROUTING)) windows.routing = true;
    widgets::hover(chords(*this, Action::GlobalRoutingFolders));
    ImGui::Separator();
    if (item(keys::SEND)) exports.delivery.begin(backends.delivery.get(), delivery_files());
    widgets::hover(chords(*this, Action::GallerySendToDevice));
    if (item(keys::EXPORT_ZIP)) export_archive();
    widgets::hover(chords(*this, Action::GalleryExportArchive));
    ImGui::Separator();
    // This item toggles its window, while those for routing, logs and settings only open theirs.
    if (item(keys::DATABASE)) windows.database = !windows.database;
    widgets::hover(keys::DATABASE_HINT);
    if (item(keys::LOGS)) windows.logs.open = true;
    widgets::hover(keys::LOGS_HINT);
    ImGui::Separator();
    if (item(keys::SETTINGS)) windows.settings = true;
    ImGui::Separator();
    if (item(keys::EXIT)) {
        // Unlike the exit key, the archive exports are not told first.
        exports.delivery.finish(backends.delivery.get());
        // Comes after finish, so delivery is told before the close is requested.
        ctx.request_close();
    }
    widgets::hover(chords(*this, Action::GlobalExit));
}

void KavelonApp::view_menu() {
    for (const auto mode : VIEW_MODES) {
        // Stored again also when it was already the one shown.
        if (ImGui::MenuItem(text(view_mode_name(mode)).c_str(), nullptr, gallery.view_mode == mode)) {
            gallery.view_mode = mode;
            persist_gallery_view();
        }
    }
    ImGui::Separator();
    // The click is collected first and applied after the loop, so all three check marks show the
    // same value and the settings are saved only on a real change.
    EditedFilter chosen = gallery.ui.edited;
    for (const auto& [filter, key] : {std::pair{EditedFilter::All, keys::ALL}, std::pair{EditedFilter::Edited, keys::EDITED},
                                      std::pair{EditedFilter::Unedited, keys::ORIGINAL}}) {
        if (ImGui::MenuItem(text(key).c_str(), nullptr, gallery.ui.edited == filter)) chosen = filter;
        widgets::hover(keys::EDITED_HINT);
    }
    if (chosen != gallery.ui.edited) {
        gallery.ui.edited = chosen;
        persist_gallery_ui();
    }
    ImGui::Separator();
    // Plain text, not an item: it only reminds of the key that cycles the views.
    widgets::weak(viewer::with_chord(text(keys::SWITCH_VIEW), chrome.key_bindings, Action::GalleryCycleView));
}

void KavelonApp::refresh_site_content() {
    site.update_checker.reset();
    site.about_loader.reset();
    site.update_checker.start(backends.site.get());
    // Every language but English gets "ru".
    site.about_loader.start(backends.site.get(), chrome.language == i18n::Lang::En ? "en" : "ru");
}

}  // namespace kavelon_app
