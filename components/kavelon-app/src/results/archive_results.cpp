/*
 * Collects finished archive exports, local and Disk, and turns each into a status message. Both
 * polls go through one template and differ only in backend and message keys; with no result
 * waiting, the app is left untouched.
 */
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_settings/labels.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr ArchiveTexts LOCAL{i18n::Key{401}, i18n::Key{402}};
constexpr ArchiveTexts DISK{i18n::Key{408}, i18n::Key{409}};
constexpr i18n::Key FAILED{403};
constexpr i18n::Key STOPPED{404};
}  // namespace keys

// The stop mark matters only if the export failed; one that finished anyway is reported with its
// numbers. With 12 files and 3 skipped, written_skipping is used and arg2 is 3; with none skipped,
// written is used and arg2 is 0.
i18n::Message outcome_text(const ArchiveResult& result, bool stopped, const ArchiveTexts& texts) {
    if (!result) {
        if (stopped) return i18n::Message(keys::STOPPED);
        return i18n::Message(keys::FAILED, {{"error", i18n::Arg::text(result.error())}});
    }
    const ArchiveSummary& s = *result;
    const i18n::Key key = s.skipped.empty() ? texts.written : texts.written_skipping;
    return i18n::Message(key, {{"arg0", count_arg(s.files)},
                               {"arg1", i18n::Arg::said(i18n::size_message(s.bytes))},
                               {"arg2", count_arg(s.skipped.size())}});
}

}  // namespace

// Either archive: a result ends the running export and takes the mark left
// by a change of source.
template <class Backend>
void KavelonApp::take_archive_result(Backend* backend, const ArchiveTexts& texts) {
    if (backend == nullptr) return;
    auto result = backend->take_result();
    // Empty means nothing has finished yet; a failed export is a filled optional that holds an
    // error.
    if (!result) return;
    exports.archive.reset();
    // Cleared on success too, so the mark cannot carry over to the next export.
    const bool stopped = std::exchange(exports.archive_stopped_by_source, false);
    chrome.status = outcome_text(*result, stopped, texts);
}

void KavelonApp::poll_archive() { take_archive_result(backends.archive.get(), keys::LOCAL); }

void KavelonApp::poll_disk_archive() { take_archive_result(backends.disk_archive.get(), keys::DISK); }

}  // namespace kavelon_app
