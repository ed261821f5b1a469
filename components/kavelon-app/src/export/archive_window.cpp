/*
 * Draws the window that sets up a ZIP export and decides when its create button can be pressed. In
 * each frame before_drawing copies the pending archive into view_, contents lets the widgets edit
 * that copy and raise flags in answer_, and after_drawing stores the edits and then creates or
 * cancels. That order matters, because create_pending_archive takes no arguments and the edits
 * must already be in the application when it is called.
 */
#include "export/archive_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_settings::ExportMode;
using widgets::text;

constexpr float FIELD_WIDTH = 320.0f;

// A click writes only to the drawn copy. The figures were copied before drawing, so a new mode
// cannot change them until a later frame.
void mode_choice(ExportMode& mode) {
    ImGui::TextUnformatted(text(keys::contents).c_str());
    const std::pair<ExportMode, i18n::Key> choices[] = {{ExportMode::Originals, keys::originals_only},
                                                        {ExportMode::Edited, keys::edited_only},
                                                        {ExportMode::Both, keys::originals_and_edited}};
    for (const auto& [value, key] : choices) {
        if (ImGui::RadioButton(text(key).c_str(), mode == value)) mode = value;
    }
}

void target_choice(ArchiveTarget& target) {
    ImGui::TextUnformatted(text(keys::destination).c_str());
    if (ImGui::RadioButton(text(keys::local_file).c_str(), target == ArchiveTarget::LocalFile)) {
        target = ArchiveTarget::LocalFile;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton(text(keys::yandex_disk_414).c_str(), target == ArchiveTarget::Disk)) target = ArchiveTarget::Disk;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

// The visible label is drawn apart from the input, whose own label starts with ## and stays
// hidden. The widget's identity therefore does not depend on the translated text.
void labelled_field(i18n::Key label, const char* id, std::string& value) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(label).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(FIELD_WIDTH);
    ImGui::InputText(id, &value);
}

void figures(const PendingArchive& p) {
    if (p.figures.files == 0) {
        ImGui::TextDisabled("%s", text(keys::no_local_frames_to_archive).c_str());
        return;
    }
    const std::string total = i18n::tr_format(
        keys::files_arg0_total_arg1,
        {{"arg0", count_arg(p.figures.files)},
         {"arg1", i18n::Arg::text(kavelon_settings::labels::format_size(p.figures.total_bytes))}});
    ImGui::TextUnformatted(total.c_str());
    // The originals and edited counts are added for the Edited and Both modes; with Originals the
    // total line stands alone.
    if (p.mode != ExportMode::Originals) {
        const std::string split = i18n::tr_format(
            keys::originals_arg0_edited_arg1, {{"arg0", count_arg(p.figures.originals)}, {"arg1", count_arg(p.figures.edited)}});
        ImGui::TextDisabled("%s", split.c_str());
    }
}

}  // namespace

// A running export or a plan with no files blocks both targets. A local file needs nothing more,
// not even a name, while the Disk also needs a signed-in user and a path that is not blank: a path
// of two spaces trims to nothing and leaves the button disabled.
bool archive_create_enabled(const ArchiveWindowView& view) {
    if (view.running || view.edit.figures.files == 0) return false;
    if (view.edit.target == ArchiveTarget::LocalFile) return true;
    return view.signed_in && !kavelon_base::trim_white_space(view.edit.disk_path).empty();
}

void render_archive_window(ArchiveWindowView& view, ArchiveAnswer& answer) {
    PendingArchive& p = view.edit;
    mode_choice(p.mode);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (view.disk_backend) target_choice(p.target);
    // Reads the target after the radio buttons, so a click on the other one swaps the field below
    // within the same frame.
    if (p.target == ArchiveTarget::Disk) {
        if (view.signed_in) {
            labelled_field(keys::path_on_disk, "##kavelon_archive_disk_path", p.disk_path);
        } else {
            ImGui::TextDisabled("%s", text(keys::sign_in_to_yandex_to_save_to).c_str());
        }
    } else {
        labelled_field(keys::archive_name, "##kavelon_archive_name", p.name);
    }
    ImGui::Separator();
    figures(p);
    ImGui::Separator();
    if (view.running) ImGui::TextDisabled("%s", text(keys::an_export_is_already_running_dots).c_str());
    // Evaluated after the fields, so it already counts this frame's typing. The disabled block
    // closes before the cancel button, which stays usable while an export runs.
    ImGui::BeginDisabled(!archive_create_enabled(view));
    if (ImGui::Button(text(keys::create).c_str())) answer.create = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(text(keys::cancel).c_str())) answer.cancel = true;
}

// Dereferences the optional pending archive, so the caller must test it first, as before_drawing
// does. An export counts as running while exports.archive holds a value.
ArchiveWindowView archive_window_view(const KavelonApp& app) {
    return {*app.exports.pending_archive, static_cast<bool>(app.backends.disk_archive), app.sign_in.screen.signed_in,
            app.exports.archive.has_value()};
}

std::string ArchiveWindow::title() const { return text(keys::export_to_zip); }
bool& ArchiveWindow::open_flag(KavelonApp& app) const { return app.exports.archive_dialog_open; }

WindowLook ArchiveWindow::look() const {
    WindowLook look{WindowKind::Anchored, false, ImVec2(0.0f, 0.0f),
                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    look.closable = false;
    look.keeps_place = true;
    return look;
}

void ArchiveWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // With nothing pending the open flag is cleared and view_ keeps the values of the previous
    // frame.
    if (!app.exports.pending_archive) {
        app.exports.archive_dialog_open = false;
        return;
    }
    // Planning comes before the copy, so that the view takes in what the plan changes in the
    // pending archive.
    app.plan_pending_archive();
    view_ = archive_window_view(app);
}

void ArchiveWindow::contents(KavelonApp&, kavelon_ui::UiContext&) { render_archive_window(view_, answer_); }

void ArchiveWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // Taking the answer and leaving an empty one makes a click count once; otherwise it would be
    // applied again in the next frame.
    const ArchiveAnswer answer = std::exchange(answer_, {});
    // Only the four fields the widgets can edit go back. The figures stay as the application holds
    // them, and nothing is written if the pending archive has gone.
    if (auto& pending = app.exports.pending_archive) {
        pending->mode = view_.edit.mode;
        pending->name = view_.edit.name;
        pending->target = view_.edit.target;
        pending->disk_path = view_.edit.disk_path;
    }
    if (answer.create) {
        app.create_pending_archive();
    } else if (answer.cancel) {
        app.cancel_pending_archive();
    }
}

}  // namespace kavelon_app
