/*
 * Asks for a last confirmation before marked frames go to the trash. The body only reads the panel
 * and records clicks in an answer, which is applied once drawing is over. That keeps the queue and
 * the failure list unchanged while they are being shown.
 */
#include <imgui.h>

#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"
#include "windows/culling_windows.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

using kavelon_ui::error_text;


}  // namespace

void render_deletion_window(const kavelon_tags::DeletionPanel& panel, DeletionAnswer& answer) {
    ImGui::TextUnformatted(i18n::tr(keys::these_frames_will_be_moved_to_trash_label).data());
    ImGui::TextUnformatted(
        i18n::tr_format(keys::delete_marked_rejected, {{"rejected", count_arg(panel.queue.len())}}).c_str());
    if (!panel.failures.empty()) {
        const std::string failed =
            i18n::tr_format(keys::failed_to_delete_earlier_failed, {{"failed", count_arg(panel.failures.size())}});
        ImGui::TextColored(error_text(), "%s", failed.c_str());
    }
    ImGui::Separator();
    if (ImGui::Button(i18n::tr(keys::to_trash).data())) answer.confirm = true;
    ImGui::SameLine();
    if (ImGui::Button(i18n::tr(keys::cancel).data())) answer.cancel = true;
}

void apply_deletion_answer(KavelonApp& app, const DeletionAnswer& answer) {
    auto& marks = app.catalogue.marks;
    // The flag may already have been cleared outside the body, and that counts as a cancel. Either
    // one wins over a confirm from the same frame.
    const bool closed = !marks.panel().review_open || answer.cancel;
    if (!closed && answer.confirm) {
        app.confirm_deletions();
    } else if (closed || marks.panel().queue.empty()) {
        marks.close_review();
    }
}

std::string DeletionWindow::title() const { return std::string(i18n::tr(keys::move_to_trash)); }
bool& DeletionWindow::open_flag(KavelonApp& app) const { return app.catalogue.marks.panel().review_open; }
WindowLook DeletionWindow::look() const {
    WindowLook look{WindowKind::Anchored, true, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    look.anchor = ANCHOR_BOTTOM_CENTRE;
    return look;
}

void DeletionWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    render_deletion_window(app.catalogue.marks.panel(), answer_);
}

void DeletionWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // The exchange leaves a blank answer behind, so one click is applied once and not again on
    // later frames.
    apply_deletion_answer(app, std::exchange(answer_, {}));
}

}  // namespace kavelon_app
