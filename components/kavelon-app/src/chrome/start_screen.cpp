/*
 * Draws the opening screen from top to bottom: brand, local folder buttons, sign-in panel, Disk
 * buttons, public link button, then loading and status text. The local choices are gathered in a
 * ToolbarRequests and passed to open_requested_sources once their buttons are drawn, while the
 * Disk and link buttons act on the app directly. The sign-in panel's result is applied before the
 * Disk block is considered, so the order of those calls matters.
 */
#include <imgui.h>

#include "chrome/toolbar_actions.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

constexpr float OPEN_TEXT_SIZE = 20.0f;
const ImVec2 OPEN_BUTTON{260.0f, 48.0f};

const char* text(i18n::Key key) { return i18n::tr(key).data(); }

void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

void hover_text(i18n::Key key) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(key));
}

// The big button of the screen, its text at 20 points.
bool open_folder_button() {
    // The ratio is taken before the scale is set, because GetFontSize includes the window's scale.
    // With a 16-point font it is 20 / 16 = 1.25.
    const float scale = OPEN_TEXT_SIZE / ImGui::GetFontSize();
    ImGui::SetWindowFontScale(scale);
    const std::string label = kavelon_ui::drawable(text(keys::open_folder_dots_661));
    const bool clicked = ImGui::Button(label.c_str(), OPEN_BUTTON);
    // The scale belongs to the window, so without this reset the rest of the screen would stay
    // enlarged.
    ImGui::SetWindowFontScale(1.0f);
    hover_text(keys::choose_a_local_photo_folder);
    return clicked;
}

// The signed-in user's Disk: the photo stream and the folder window.
void disk_block(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    space(8.0f);
    ImGui::Separator();
    ImGui::TextUnformatted(text(keys::yandex_disk));
    bool stream = false;
    // The source is dereferenced unchecked: start_screen calls this block only when disk_source is
    // set.
    if (app.backends.disk_source->supports_stream()) {
        stream = ImGui::Button(text(keys::photo_stream));
        hover_text(keys::every_photo_on_the_whole_disk_without);
    }
    const bool folder = ImGui::Button(text(keys::open_a_folder_on_yandex_disk_dots));
    hover_text(keys::pick_a_folder_on_yandex_disk_and);
    // Both clicks wait until both buttons and their tooltips are done, so opening a source never
    // interrupts the row.
    if (stream) app.open_disk_stream(ctx);
    if (folder) app.open_disk_window();
}

}  // namespace

void KavelonApp::start_screen(kavelon_ui::UiContext& ctx) {
    // What the buttons note is opened once they are drawn.
    ToolbarRequests choice;
    space(8.0f);
    brand_hero(120.0f);
    space(12.0f);
    ImGui::TextUnformatted(text(keys::open_a_photo_folder_to_start_selecting));
    space(8.0f);
    if (startup.desktop) {
        choice.open_folder = open_folder_button();
        recent_folders_menu(ctx, false, choice.folder_to_open, choice.link_to_open);
        space(8.0f);
        choice.demo_tour = ImGui::Button(text(keys::demo_tour));
        hover_text(keys::exporting_the_frames_into_the_print_subfolder);
    } else {
        ImGui::TextDisabled("%s", text(keys::choosing_a_local_folder_is_not_available));
    }
    open_requested_sources(*this, ctx, choice);
    // Without a sign-in backend the panel says how to get one.
    std::optional<i18n::Key> reason;
    if (!backends.auth) {
        reason = startup.desktop ? keys::yandex_disk_sign_in_is_enabled_with : keys::yandex_disk_sign_in_is_unavailable_in;
    }
    const auto action = sign_in.screen.ui(ctx, reason);
    apply_login_effects(ctx);
    apply_login_action(action);
    // Evaluated after the login effects and action, so a sign-in applied in this frame already
    // counts.
    if (backends.disk_source && disk_signed_in()) disk_block(*this, ctx);
    if (backends.share_source) {
        space(4.0f);
        if (ImGui::Button(text(keys::open_a_public_link_dots))) sources.share.show({}, std::nullopt);
        hover_text(keys::public_link_hint);
    }
    space(4.0f);
    if (gallery.loading) ImGui::TextUnformatted(text(keys::loading_dots));
    if (!chrome.status.empty()) {
        // The dimmed colour is pushed by hand because the status goes through the wrapping helper,
        // not TextDisabled.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        widgets::wrapped(chrome.status.str());
        ImGui::PopStyleColor();
    }
}

}  // namespace kavelon_app
