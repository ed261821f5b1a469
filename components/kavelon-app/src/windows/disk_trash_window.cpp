/*
 * Lists the contents of the Disk trash and lets the user restore an item or reload the list. The
 * body reads the panel and notes clicks in an answer; after drawing, the answer is taken and
 * turned into a load, a restore or a close. Starting work only then keeps the item list unchanged
 * while its rows are drawn. Both kinds of work need the disk source and get a callback that asks
 * for a repaint.
 */
#include <imgui.h>

#include <algorithm>
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"
#include "windows/culling_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
namespace labels = kavelon_settings::labels;

using kavelon_ui::error_text;
constexpr float LIST_MAX_HEIGHT = 320.0f;
constexpr float DEFAULT_WIDTH = 560.0f;

using widgets::text;

void weak_beside(const std::string& label) {
    ImGui::SameLine();
    widgets::weak(label);
}

// When the panel says there are more items, the wording makes clear that the number covers only
// those shown.
std::string count_label(const kavelon_tags::TrashPanel& panel) {
    return i18n::tr_format(panel.more ? keys::in_the_disk_trash_arg0_shown_there_are_more : keys::in_the_disk_trash_arg0,
                           {{"arg0", count_arg(panel.items.size())}});
}

void item_row(const kavelon_tags::TrashPanel& panel, const kavelon_tags::TrashedResource& item, TrashAnswer& answer) {
    // Each row has a button with the same label; the path in the id stack tells them apart, even
    // for items that share a name.
    ImGui::PushID(item.path.text().c_str());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(item.name.c_str());
    // The origin, size and deletion time are each optional, and a size of zero is treated as
    // nothing to show.
    if (item.origin_path) weak_beside(item.origin_path->text());
    if (item.size > 0) weak_beside(labels::format_size(item.size));
    if (item.deleted) {
        weak_beside(i18n::tr_format(keys::deleted_arg0, {{"arg0", i18n::Arg::text(labels::format_timestamp(item.deleted->seconds))}}));
    }
    ImGui::SameLine();
    if (panel.restoring == item.path) {
        widgets::spinner();
        ImGui::NewLine();  // the spinner keeps the line open for a text
    } else {
        // While the panel is busy the restore buttons of the other rows are disabled, so a second
        // restore cannot be asked for from the list.
        ImGui::BeginDisabled(panel.busy());
        // The answer takes a copy of the item, so it does not depend on the list once drawing is
        // over.
        if (ImGui::Button(text(keys::revert).c_str())) answer.restore = item;
        ImGui::EndDisabled();
    }
    ImGui::PopID();
    ImGui::Separator();
}

void item_list(const kavelon_tags::TrashPanel& panel, TrashAnswer& answer) {
    ImGui::TextUnformatted(count_label(panel).c_str());
    ImGui::Separator();
    const ImGuiStyle& style = ImGui::GetStyle();
    // One row is a framed line plus its separator: with a framed line of 24 points including
    // spacing and an item spacing of 4, that is 24 + 4 + 1 = 29. With a window padding of 8, five
    // rows ask for 153 points, and eleven ask for 327 and are held to 320, after which the list
    // scrolls.
    const float row = ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 1.0f;
    const float wanted = static_cast<float>(panel.items.size()) * row + style.WindowPadding.y;
    ImGui::BeginChild("kavelon_disk_trash_items", ImVec2(0.0f, std::min(wanted, LIST_MAX_HEIGHT)));
    // Only the rows in view are drawn: the trash may hold thousands.
    ImGuiListClipper clipper;
    // The clipper works out which rows are in view from a single row height, so item_row must take
    // the same height in each of its variants.
    clipper.Begin(static_cast<int>(panel.items.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            item_row(panel, panel.items[static_cast<std::size_t>(i)], answer);
        }
    }
    ImGui::EndChild();
    // Drawn after the child region ends, so these buttons stay in place while the list scrolls.
    if (ImGui::Button(text(keys::refresh).c_str())) answer.refresh = true;
    ImGui::SameLine();
    if (ImGui::Button(text(keys::close).c_str())) answer.close = true;
}

}  // namespace

// The states are tested in order: loading hides an earlier error, and an error hides the items.
// The retry button sets the same flag as refresh, so both take one path afterwards.
void render_trash_window(const kavelon_tags::TrashPanel& panel, TrashAnswer& answer) {
    if (panel.loading) {
        widgets::spinner();
        ImGui::TextUnformatted(text(keys::loading_the_disk_trash_dots).c_str());
    } else if (panel.error) {
        const std::string failed =
            i18n::tr_format(keys::could_not_read_the_disk_trash_error, {{"error", i18n::Arg::text(*panel.error)}});
        ImGui::TextColored(error_text(), "%s", failed.c_str());
        if (ImGui::Button(text(keys::retry).c_str())) answer.refresh = true;
    } else if (panel.items.empty()) {
        ImGui::TextUnformatted(text(keys::the_disk_trash_is_empty).c_str());
    } else {
        item_list(panel, answer);
    }
}

void apply_trash_answer(KavelonApp& app, const TrashAnswer& answer) {
    auto& trash = app.catalogue.disk_trash;
    if (!trash.open || answer.close) {
        trash.open = false;
        return;
    }
    // Captures the relay and not the app, so the callback depends only on what it holds itself.
    auto repaint = [relay = app.repaint_relay] { relay->request_repaint(); };
    if (answer.restore) {
        // A restore without a disk source is answered in the status line and starts nothing.
        if (!app.backends.disk_source) {
            app.chrome.status = i18n::Message(keys::the_disk_trash_is_available_in_the);
            return;
        }
        app.chrome.status = i18n::Message(keys::restoring_arg0_dots, {{"arg0", i18n::Arg::text(answer.restore->name)}});
        trash.begin_restore(app.backends.disk_source, *answer.restore, std::move(repaint));
    } else if (answer.refresh && !trash.busy() && app.backends.disk_source) {
        trash.begin_load(app.backends.disk_source, std::move(repaint));
    }
}

std::string DiskTrashWindow::title() const { return text(keys::disk_trash); }
bool& DiskTrashWindow::open_flag(KavelonApp& app) const { return app.catalogue.disk_trash.open; }
WindowLook DiskTrashWindow::look() const { return {WindowKind::Anchored, true, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoCollapse}; }

// Resizable, so the frame leaves its size alone: the first width is its own.
// The height fits the loading line at first, so it fits again once the
// listing is in; otherwise the list would stay hidden below the count.
void DiskTrashWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    const bool loading = app.catalogue.disk_trash.loading;
    // The size is forced only on the frame where loading was true before and is false now. On
    // other frames it applies just when the window appears, so a size the user dragged is kept. A
    // height of 0 asks ImGui to fit the contents.
    ImGui::SetNextWindowSize(ImVec2(DEFAULT_WIDTH, 0.0f), was_loading_ && !loading ? ImGuiCond_Always : ImGuiCond_Appearing);
    was_loading_ = loading;
}

void DiskTrashWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    render_trash_window(app.catalogue.disk_trash, answer_);
}

void DiskTrashWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // Taking the answer also clears it, so a restore is started once and not on each later frame.
    apply_trash_answer(app, std::exchange(answer_, {}));
}

}  // namespace kavelon_app
