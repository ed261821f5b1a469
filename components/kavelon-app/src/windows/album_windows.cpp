/*
 * Draws the bodies of two album dialogs and acts on their buttons: one starts the album backend,
 * the other hands over to the app to make a local folder. The name, folder and frames live in
 * drafts under app.exports, so the fields edit that shared state directly. Each pass draws the
 * fields first, then the frame count and the buttons, and keeps clicks in local flags. Those flags
 * are acted on once the widgets are submitted, with a close or cancel tested before a create.
 */
#include "windows/album_windows.hpp"

#include <imgui_stdlib.h>

#include <array>
#include <chrono>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace k = i18n::keys;
using namespace album_window;

using kavelon_ui::error_text;
const ImVec2 FIELD_SPACING{12.0f, 6.0f};
constexpr float PARENT_WIDTH = 280.0f;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// Half the spacing goes on each side of a cell, so 12 by 6 becomes a padding of 6 by 3. The style
// is popped whether or not the table opens. The caller must call EndTable when this returns true
// and must not when it returns false.
bool begin_fields(const char* id) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(FIELD_SPACING.x * 0.5f, FIELD_SPACING.y * 0.5f));
    const bool shown = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
    ImGui::PopStyleVar();
    return shown;
}

// Leaves the cursor in the second column, so the next widget the caller submits becomes this
// label's field. It needs the table that begin_fields opened.
void field_label(i18n::Key key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(key).c_str());
    ImGui::TableNextColumn();
}

void frames_line(std::size_t count) {
    const auto arg = i18n::Arg::integer(static_cast<std::int64_t>(count));
    ImGui::TextUnformatted(i18n::tr_format(k::frames_to_copy_arg0, {{"arg0", arg}}).c_str());
}

// A turning mark while the worker runs; it asks for the frames it needs.
void spinner(kavelon_ui::UiContext& ctx) {
    static constexpr std::array<const char*, 4> TURNS{"|", "/", "-", "\\"};
    // The mark advances eight times a second: at 1.3 s the product is 10.4, cut to 10, and 10 % 4
    // picks "-". The 125 ms repaint below matches one such step.
    const auto turn = static_cast<std::size_t>(ImGui::GetTime() * 8.0) % TURNS.size();
    ImGui::TextUnformatted(TURNS[turn]);
    if (ctx.repainter()) ctx.repainter()->request_repaint_after(std::chrono::milliseconds(125));
}

// The id is joined to the translated label. With a "###" id ImGui hashes only that part, so the
// button keeps its identity when the label changes.
bool button(i18n::Key key, const char* id, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button((text(key) + id).c_str()) && enabled;
    ImGui::EndDisabled();
    return pressed;
}

}  // namespace

std::string AlbumWindow::title() const { return text(k::create_an_album_on_yandex_disk_dots); }

bool& AlbumWindow::open_flag(KavelonApp& app) const { return app.exports.album.open; }

void AlbumWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    kavelon_tags::AlbumPanel& panel = app.exports.album;
    if (begin_fields("kavelon_album_fields")) {
        field_label(k::album_name);
        ImGui::InputText(NAME_ID, &panel.name);
        field_label(k::disk_folder);
        ImGui::InputText(PLACE_ID, &panel.folder);
        ImGui::EndTable();
    }
    frames_line(panel.frames.size());
    if (panel.error) ImGui::TextColored(error_text(), "%s", panel.error->str().c_str());
    ImGui::Separator();
    // can_create is asked before the button is drawn, so an album that cannot be made shows a
    // disabled button and create stays false.
    const bool create = button(k::create_533, CREATE_ID, panel.can_create());
    ImGui::SameLine();
    const bool cancel = ImGui::Button((text(k::cancel) + CANCEL_ID).c_str());
    if (panel.running()) {
        ImGui::SameLine();
        spinner(ctx);
        ImGui::SameLine();
        ImGui::TextUnformatted(text(k::creating_the_album_dots).c_str());
    }
    // A worker that runs on after the window closed still reports.
    if (!panel.open || cancel) {
        // Only the window is hidden; the name, folder, frames and a running worker are left as
        // they are.
        panel.open = false;
    } else if (create && app.backends.album) {
        // The callback captures the repainter and not ctx, which is only a reference passed in for
        // this call. A returned refusal goes to the status line in place of the progress text.
        const auto refusal = panel.begin(app.backends.album, [repainter = ctx.repainter()] {
            if (repainter) repainter->request_repaint();
        });
        app.chrome.status = refusal ? *refusal : i18n::Message(k::creating_the_album_dots);
    } else if (create) {
        // Without an album backend the click still gets an answer: the window closes and the
        // status line carries the explanation.
        panel.open = false;
        app.chrome.status = i18n::Message(k::albums_are_available_for_the_yandex_disk);
    }
}

std::string LocalAlbumWindow::title() const { return text(k::create_an_album_dots); }

bool& LocalAlbumWindow::open_flag(KavelonApp& app) const { return app.exports.local_album.open; }

void LocalAlbumWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    LocalAlbumDraft& draft = app.exports.local_album;
    bool browse = false;
    if (begin_fields("kavelon_local_album_fields")) {
        field_label(k::album_name);
        ImGui::InputText(NAME_ID, &draft.name);
        field_label(k::parent_folder);
        // Applies to the next widget only, and leaves room on the same row for the browse button.
        ImGui::SetNextItemWidth(PARENT_WIDTH);
        ImGui::InputText(PLACE_ID, &draft.parent);
        ImGui::SameLine();
        browse = ImGui::Button((text(k::browse_dots) + BROWSE_ID).c_str());
        ImGui::EndTable();
    }
    frames_line(draft.frames.size());
    // The destination is worked out again on each pass from the draft just edited, so the path
    // shown and the create button follow the typing at once.
    const auto destination = draft.destination();
    if (destination) ImGui::TextUnformatted(kavelon_domain::source::display_path(*destination).c_str());
    ImGui::Separator();
    const bool making = app.exports.album_folder.running();
    const bool create = button(k::create_533, CREATE_ID, !draft.frames.empty() && destination && !making);
    ImGui::SameLine();
    const bool cancel = ImGui::Button((text(k::cancel) + CANCEL_ID).c_str());
    if (making) {
        ImGui::SameLine();
        spinner(ctx);
    }
    if (browse) {
        std::optional<std::filesystem::path> start;
        // Only text that starts at the root is used as the starting folder; an empty or relative
        // entry passes no start at all.
        if (draft.parent.starts_with('/')) start = std::filesystem::path(draft.parent);
        app.open_browser_dialog(ctx, BrowserPurpose::LocalAlbum, std::move(start));
    }
    if (!draft.open || cancel) {
        // Unlike the Disk window, closing here also drops the frames and the folder job's state.
        // The typed name and parent folder stay in the draft.
        draft.open = false;
        draft.frames.clear();
        app.exports.album_folder.forget();
    } else if (create) {
        app.create_local_album(ctx);
    }
}

}  // namespace kavelon_app
