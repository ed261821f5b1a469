#include "windows/routing_windows.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <filesystem>
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_export/outputs.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/write_back.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

const ImVec4 ERROR_COLOUR{0.92f, 0.40f, 0.40f, 1.0f};

void new_folder_row(KavelonApp& app, RoutingAnswer& answer) {
    ImGui::TextUnformatted(text(keys::new_folder_label).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.0f);
    ImGui::InputTextWithHint("##kavelon_routing_new_folder", text(keys::folder_path).c_str(),
                             &app.windows.routing_new_folder);
    ImGui::SameLine();
    const bool empty = kavelon_base::trim_white_space(app.windows.routing_new_folder).empty();
    ImGui::BeginDisabled(empty);
    if (ImGui::Button(text(keys::create_and_add).c_str())) answer.create = true;
    ImGui::EndDisabled();
}

void layout_rows(KavelonApp& app, RoutingAnswer& answer) {
    auto& layout = app.exports.layout;
    ImGui::Separator();
    ImGui::TextUnformatted(text(keys::export_layout).c_str());
    if (ImGui::Checkbox(text(keys::lay_out_by_tag_folders).c_str(), &layout.by_tags)) answer.layout_changed = true;
    widgets::hover(keys::frames_go_into_subfolders_named_after_their);
    ImGui::BeginDisabled(!layout.by_tags);
    ImGui::TextUnformatted(text(keys::layout_root_folder).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::InputText("##kavelon_routing_root", &layout.root)) answer.layout_changed = true;
    ImGui::EndDisabled();
    // A stored root that cannot be used stops every copy: say so here.
    if (auto refused = kavelon_export::check_export_root(layout); !refused) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ERROR_COLOUR, "%s", refused.error().c_str());
        ImGui::PopTextWrapPos();
    }
}

void folder_rows(KavelonApp& app, RoutingAnswer& answer) {
    ImGui::Separator();
    const auto& routing = app.exports.routing;
    if (routing.folders.empty()) {
        widgets::weak(text(keys::no_routing_folders_yet_add_at_least));
        return;
    }
    for (std::size_t i = 0; i < routing.folders.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool active = routing.active == i;
        const std::string shown = kavelon_settings::strip_verbatim_prefix(routing.folders[i]);
        if (ImGui::Selectable(shown.c_str(), active, ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(ImGui::GetContentRegionAvail().x - 32.0f, 0.0f))) {
            answer.activate = i;
        }
        widgets::hover(keys::make_this_the_active_routing_folder);
        ImGui::SameLine();
        if (ImGui::SmallButton("\u2716")) answer.remove = i;
        widgets::hover(keys::remove_from_the_list_724);
        ImGui::PopID();
    }
}

}  // namespace

void render_routing_window(KavelonApp& app, RoutingAnswer& answer) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text(keys::destination_folders_for_fast_sorting_choose_an).c_str());
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    new_folder_row(app, answer);
    layout_rows(app, answer);
    folder_rows(app, answer);
}

void apply_routing_answer(KavelonApp& app, const RoutingAnswer& answer) {
    auto& routing = app.exports.routing;
    if (answer.create) {
        const std::string folder(kavelon_base::trim_white_space(app.windows.routing_new_folder));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            app.chrome.status = i18n::tr_format(keys::could_not_create_the_folder_error,
                                                {{"error", i18n::Arg::text(ec.message())}});
        } else {
            app.activate_routing_folder(folder);
            app.windows.routing_new_folder.clear();
        }
    }
    if (answer.activate && *answer.activate < routing.folders.size()) {
        routing.active = *answer.activate;
        app.persist_routing_folders();
    }
    if (answer.remove && *answer.remove < routing.folders.size()) {
        const std::size_t removed = *answer.remove;
        routing.folders.erase(routing.folders.begin() + static_cast<std::ptrdiff_t>(removed));
        if (routing.active == removed) {
            routing.active.reset();
        } else if (routing.active && *routing.active > removed) {
            --*routing.active;
        }
        app.persist_routing_folders();
    }
    if (answer.layout_changed) app.persist_export_layout();
}

std::string RoutingWindow::title() const { return text(keys::routing_folders); }
bool& RoutingWindow::open_flag(KavelonApp& app) const { return app.windows.routing; }
WindowLook RoutingWindow::look() const {
    return WindowLook{WindowKind::Placed, false, ImVec2(460.0f, 0.0f), ImGuiWindowFlags_NoCollapse};
}
void RoutingWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) { render_routing_window(app, answer_); }
void RoutingWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    apply_routing_answer(app, std::exchange(answer_, {}));
}

std::string ExportConfirmWindow::title() const { return text(keys::copying_into_several_folders); }
bool& ExportConfirmWindow::open_flag(KavelonApp& app) const { return app.exports.confirm_open; }
WindowLook ExportConfirmWindow::look() const {
    WindowLook look{WindowKind::Anchored, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    look.closable = false;
    return look;
}

void ExportConfirmWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    if (!app.exports.pending) return;
    const PendingExport& pending = *app.exports.pending;
    ImGui::TextUnformatted(i18n::tr_format(keys::frames_filed_into_several_folders_arg0,
                                           {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(pending.spread))}})
                               .c_str());
    widgets::weak(i18n::tr_format(keys::total_files_arg0_arg1,
                                  {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(pending.files))},
                                   {"arg1", i18n::Arg::text(kavelon_settings::labels::format_size(pending.bytes))}}));
    ImGui::Separator();
    if (ImGui::Button(text(keys::copy).c_str())) answer_.copy = true;
    ImGui::SameLine();
    if (ImGui::Button(text(keys::cancel).c_str())) answer_.cancel = true;
}

void ExportConfirmWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    const ConfirmAnswer answer = std::exchange(answer_, {});
    if (!app.exports.confirm_open || !app.exports.pending) {
        app.exports.pending.reset();
        app.exports.confirm_open = false;
        return;
    }
    if (!answer.copy && !answer.cancel) return;
    auto pending = std::move(*app.exports.pending);
    app.exports.pending.reset();
    app.exports.confirm_open = false;
    if (answer.copy) app.run_routing_copy(pending.ids);
}

}  // namespace kavelon_app
