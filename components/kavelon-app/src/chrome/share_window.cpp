/*
 * Draws the public link window and acts on what the user asked for. Drawing only edits the text
 * and sets request flags; they are applied after the window is drawn, where the link is parsed and
 * opened.
 */
#include "chrome/share_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

constexpr float DEFAULT_WIDTH = 460.0f;

bool blank(const std::string& s) { return kavelon_base::trim_white_space(s).empty(); }

}  // namespace

void render_share_window(ShareDialog& dialog, ShareWindowRequests& requests) {
    ImGui::TextUnformatted(text(keys::yandex_disk_public_folder_link).c_str());
    ImGui::SetNextItemWidth(-1.0f);
    // The one-line field holds the example link alone; the whole example
    // text, too long for one line, is read wrapped below it.
    ImGui::InputTextWithHint("##kavelon_share_link", text(keys::public_link_field_hint).c_str(), &dialog.text);
    // Enter ends editing in a one-line field, and so does a click elsewhere; the key test lets
    // only Enter open the link.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Enter)) requests.open = true;
    if (dialog.error) widgets::error_wrapped(dialog.error->str());
    widgets::weak_wrapped(text(keys::public_link_hint));
    ImGui::Separator();
    ImGui::BeginDisabled(blank(dialog.text));
    // ImGui takes the id from the part after "###", so the button keeps its identity when the
    // translated label changes.
    if (ImGui::Button((text(keys::open) + "###kavelon_share_open").c_str())) requests.open = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button((text(keys::close) + "###kavelon_share_close").c_str())) requests.close = true;
}

void apply_share_requests(KavelonApp& app, kavelon_ui::UiContext& ctx, const ShareWindowRequests& requests) {
    auto& dialog = app.sources.share;
    if (!dialog.open) return;
    // Close wins if both flags are set in one frame.
    if (requests.close) {
        dialog.open = false;
        return;
    }
    // The blank test is repeated here because Enter in the field bypasses the disabled button.
    if (!requests.open || blank(dialog.text)) return;
    // If parsing fails the window stays open and shows the error on the next draw.
    if (auto link = dialog.parse()) app.open_share_folder(ctx, *link);
}

std::string ShareWindow::title() const { return text(keys::open_a_public_link_dots); }
bool& ShareWindow::open_flag(KavelonApp& app) const { return app.sources.share.open; }
WindowLook ShareWindow::look() const {
    return {WindowKind::Placed, true, ImVec2(DEFAULT_WIDTH, 0.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
}

void ShareWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) { render_share_window(app.sources.share, requests_); }

void ShareWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // The exchange empties the stored requests, so each click acts once and is not repeated in the
    // next frame.
    apply_share_requests(app, ctx, std::exchange(requests_, {}));
}

}  // namespace kavelon_app
