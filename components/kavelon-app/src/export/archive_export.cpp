// Preparing a ZIP of the chosen frames and handing it to a backend.

#include <algorithm>

#include <fmt/format.h>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_export/routing_copy.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_settings::ExportMode;

constexpr std::string_view FALLBACK_NAME = "kavelon.zip";
constexpr std::string_view DISK_FOLDER = "/kavelon/";

// One remote source among the entries is enough for the whole export to count as reading remotely.
bool reads_remote(const std::vector<ArchiveEntry>& entries) {
    return std::ranges::any_of(entries,
                               [](const ArchiveEntry& e) { return kavelon_export::routing::is_remote_source(e.source); });
}

void show(KavelonApp& app, i18n::Key key) { app.set_status(i18n::Message(key)); }

void set_failed(KavelonApp& app, const std::string& error) {
    app.chrome.status = failure_message(keys::could_not_create_the_archive_error, error);
}

}  // namespace

// Opens the dialog for a new archive and starts nothing yet; create_pending_archive does that. A
// second call while the dialog waits is ignored without a message, but one during a running export
// says so.
void KavelonApp::export_archive() {
    if (!backends.archive && !backends.disk_archive) return show(*this, keys::exporting_a_zip_archive_is_available_in);
    if (exports.pending_archive) return;
    if (exports.archive) return show(*this, keys::an_export_is_already_running_dots);
    std::vector<PhotoId> ids = copy_target_ids();
    if (ids.empty()) return show(*this, keys::select_a_frame_or_highlight_frames_to);
    PendingArchive pending;
    pending.ids = std::move(ids);
    pending.name = default_archive_name();
    pending.disk_path = fmt::format("{}{}", DISK_FOLDER, pending.name);
    // A local file is the first choice when both backends exist.
    pending.target = backends.archive ? ArchiveTarget::LocalFile : ArchiveTarget::Disk;
    pending.mode = exports.layout.mode;
    exports.pending_archive = std::move(pending);
    exports.archive_dialog_open = true;
    // Needs pending_archive in place, and fills the figures at once.
    plan_pending_archive();
}

// Takes the last part of the current folder: /photos/trip gives trip.zip. A path with no last
// part, such as the root, a dot name or one that is not valid UTF-8 gives the fallback name.
std::string KavelonApp::default_archive_name() const {
    if (sources.directory_tree) {
        const std::filesystem::path last = sources.directory_tree->current.filename();
        const std::string& text = last.native();
        if (!text.empty() && text != "." && text != ".." && kavelon_base::is_valid_utf8(text)) {
            return fmt::format("{}.zip", text);
        }
    }
    return std::string(FALLBACK_NAME);
}

std::vector<ArchiveEntry> KavelonApp::archive_items(std::span<const kavelon_export::ExportOutput> outputs) const {
    std::vector<ArchiveEntry> entries;
    entries.reserve(outputs.size());
    for (const auto& o : outputs) {
        std::optional<kavelon_domain::EditRecipe> recipe;
        if (o.recipe) recipe = *o.recipe;
        // An original keeps its name and an edited copy gets a new one from edited_file_name. The
        // same flag, turned round, marks the entry as edited.
        entries.push_back({o.source, o.original ? o.name : kavelon_export::routing::edited_file_name(o.name), o.dir,
                           std::move(recipe), !o.original, chrome.general.quality});
    }
    return entries;
}

void KavelonApp::plan_pending_archive() {
    auto& pending = exports.pending_archive;
    // Plans once for each change of mode, so repeated calls cost nothing while the figures still
    // belong to the chosen mode.
    if (!pending || (pending->planned && pending->figures_mode == pending->mode)) return;
    // Noted before planning, so a plan that fails is not tried again until the mode changes; the
    // figures stay at their defaults meanwhile.
    pending->planned = true;
    pending->figures_mode = pending->mode;
    pending->figures = {};
    auto preview = kavelon_export::plan_export_in_mode(export_source(), pending->ids, pending->mode);
    if (!preview) return;
    pending->figures = {preview->files, preview->total_bytes, preview->originals, preview->edited};
}

void KavelonApp::cancel_pending_archive() {
    exports.pending_archive.reset();
    exports.archive_dialog_open = false;
}

void KavelonApp::create_pending_archive() {
    if (!exports.pending_archive) return;
    // Moved out first, as cancel_pending_archive destroys the stored request. From here on each
    // return leaves the dialog closed, and trying again means starting from export_archive.
    PendingArchive pending = std::move(*exports.pending_archive);
    cancel_pending_archive();
    const bool to_disk = pending.target == ArchiveTarget::Disk;
    // Asked again for the chosen target, since export_archive only made sure that one of the two
    // backends exists.
    if (to_disk ? !backends.disk_archive : !backends.archive) {
        return show(*this, keys::exporting_a_zip_archive_is_available_in);
    }
    // The export root rule: a refused root says why and starts nothing.
    auto outputs = kavelon_export::collect_export_outputs(export_source(), pending.ids, pending.mode);
    if (!outputs) {
        chrome.status = i18n::Message::verbatim(outputs.error());
        return;
    }
    std::vector<ArchiveEntry> entries = archive_items(outputs->outputs);
    if (entries.empty()) return show(*this, keys::no_local_frames_to_archive);
    // Has to be read now, before the entries are moved into the backend.
    const bool remote = reads_remote(entries);
    std::expected<void, std::string> started;
    if (to_disk) {
        std::string path(kavelon_base::trim_white_space(pending.disk_path));
        // The path on the disk starts at its root: typing trips/a.zip gives /trips/a.zip.
        if (!path.starts_with('/')) path.insert(0, "/");
        started = backends.disk_archive->start(path, std::move(entries));
    } else {
        const std::string_view typed = kavelon_base::trim_white_space(pending.name);
        // A name made of blanks counts as none and gets the default.
        const std::string name = typed.empty() ? default_archive_name() : pending.name;
        // The source's local folder goes along to the chooser; it is absent when there is no
        // source or the source has no such folder.
        const auto folder = gallery.source ? kavelon_domain::source::local_folder(*gallery.source) : std::nullopt;
        const auto destination = backends.archive->choose_destination(name, folder);
        // No destination chosen ends the export quietly, without a status.
        if (!destination) return;
        started = backends.archive->start(*destination, std::move(entries));
    }
    if (!started) return set_failed(*this, started.error());
    // Set only after a successful start, as it is what makes export_archive turn down a second
    // export.
    exports.archive = RunningExport{remote, nullptr};
    show(*this, to_disk ? keys::uploading_the_archive_to_yandex_disk_dots : keys::creating_a_zip_archive_dots);
}

}  // namespace kavelon_app
