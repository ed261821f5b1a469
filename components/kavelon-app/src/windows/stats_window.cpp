/*
 * Shows the session's statistics in a window and copies them as text on request. A report is
 * gathered before each drawing, contents lays it out as label and value grids, and after_drawing
 * drops it again. The steps share report_ and copy_ and rely on that order: the button only raises
 * copy_, and the copying waits for after_drawing, while the report is still there.
 */
#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"
#include "windows/info_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{560};
constexpr i18n::Key INTRO{561};
constexpr i18n::Key CAMERAS{580};
constexpr i18n::Key COPY_ALL{166};
constexpr i18n::Key COPY_HINT{518};
constexpr i18n::Key COPIED{563};
}  // namespace keys

constexpr std::size_t TOP_CAMERAS = 20;

using widgets::text;

StatsDelivery delivery_state(const KavelonApp& app) {
    // The setting outranks the outcome: with statistics off the answer is Off even if a report was
    // sent earlier in the session.
    if (!app.chrome.general.send_stats) return StatsDelivery::Off;
    switch (app.site.report_outcome) {
        case ReportOutcome::NoAttempt:
            return StatsDelivery::NoAttempt;
        case ReportOutcome::Sent:
            return StatsDelivery::Sent;
        case ReportOutcome::Failed:
            return StatsDelivery::Failed;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new outcome is left unhandled.
    return StatsDelivery::NoAttempt;
}

std::optional<std::string> shown_path(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    return kavelon_domain::source::display_path(*path);
}

// Labels as wide as they are; the values take the rest and wrap, so a long
// path shows whole.
void grid(const char* id, const std::vector<std::pair<std::string, std::string>>& rows) {
    // BeginTable gives false when the table is clipped away, and EndTable may be called only after
    // it gave true.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    for (const auto& [label, value] : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        widgets::strong(label);
        ImGui::TableNextColumn();
        widgets::wrapped(value);
    }
    ImGui::EndTable();
}

}  // namespace

StatsReport StatsWindow::report_of(KavelonApp& app) {
    StatsReport r;
    r.version = std::string(PROGRAM_VERSION);
    if (app.backends.database) r.database_path = shown_path(app.backends.database->path());
    // Both preview paths keep the report's defaults when there is no store or when it gives no
    // locations.
    if (app.backends.preview_store) {
        if (const auto places = app.backends.preview_store->locations()) {
            r.preview_index_path = shown_path(places->index);
            r.preview_dir_path = shown_path(places->previews);
        }
    }
    r.gallery_frames = app.gallery.gallery ? app.gallery.gallery->items.size() : 0;
    r.frames_viewed = app.site.session_counters.photos_viewed;
    r.comparisons = app.compare.started;
    r.marked_for_deletion = app.catalogue.marks.panel().queue.ids().size();
    r.deleted_this_session = app.site.session_counters.photos_deleted;
    r.tags = app.catalogue.tags.catalog().tags().size();
    r.pending = pending_total(app.site.pending_counters, app.site.pending_cameras);
    r.delivery = delivery_state(app);
    r.cameras = app.site.session_cameras.top(TOP_CAMERAS);
    return r;
}

std::string StatsWindow::title() const { return text(keys::TITLE); }
bool& StatsWindow::open_flag(KavelonApp& app) const { return app.windows.stats; }

void StatsWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    report_ = report_of(app);
    // Cleared before each drawing, so a click from an earlier frame cannot copy again if contents
    // does not run.
    copy_ = false;
}

void StatsWindow::contents(KavelonApp&, kavelon_ui::UiContext&) {
    widgets::wrapped(text(keys::INTRO));
    grid("kavelon_stats_grid", report_.rows());
    // Without cameras the separator and heading are left out too, so no empty section shows.
    if (!report_.cameras.empty()) {
        ImGui::Separator();
        widgets::strong(text(keys::CAMERAS));
        std::vector<std::pair<std::string, std::string>> cameras;
        for (const auto& camera : report_.cameras) cameras.emplace_back(camera.model, std::to_string(camera.count));
        // A separate id keeps this table's column widths apart from those of the first grid.
        grid("kavelon_stats_cameras", cameras);
    }
    ImGui::Separator();
    copy_ = ImGui::Button(text(keys::COPY_ALL).c_str());
    widgets::hover(keys::COPY_HINT);
}

void StatsWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    if (copy_) {
        // Has to come before the reset below, which empties the report.
        ctx.copy_text(report_.as_text());
        app.chrome.status = i18n::Message(keys::COPIED);
    }
    report_ = StatsReport{};
}

}  // namespace kavelon_app
