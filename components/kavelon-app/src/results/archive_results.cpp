#include <algorithm>
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_app {

namespace {

struct ArchiveTexts {
    i18n::Key written;
    i18n::Key written_skipping;
};

namespace keys {
constexpr ArchiveTexts LOCAL{i18n::Key{401}, i18n::Key{402}};
constexpr ArchiveTexts DISK{i18n::Key{408}, i18n::Key{409}};
constexpr i18n::Key FAILED{403};
constexpr i18n::Key STOPPED{404};
}  // namespace keys

i18n::Arg count(std::uint64_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX))); }

std::string outcome_text(const ArchiveResult& result, bool stopped, const ArchiveTexts& texts) {
    if (!result) {
        if (stopped) return std::string(i18n::tr(keys::STOPPED));
        return i18n::tr_format(keys::FAILED, {{"error", i18n::Arg::text(result.error())}});
    }
    const ArchiveSummary& s = *result;
    const i18n::Key key = s.skipped.empty() ? texts.written : texts.written_skipping;
    return i18n::tr_format(key, {{"arg0", count(s.files)},
                                 {"arg1", i18n::Arg::text(kavelon_settings::labels::format_size(s.bytes))},
                                 {"arg2", count(s.skipped.size())}});
}

}  // namespace

void KavelonApp::poll_archive() {
    if (!backends.archive) return;
    auto result = backends.archive->take_result();
    if (!result) return;
    exports.archive_running = false;
    exports.archive_reads_remote = false;
    const bool stopped = std::exchange(exports.archive_stopped, false);
    chrome.status = outcome_text(*result, stopped, keys::LOCAL);
}

void KavelonApp::poll_disk_archive() {
    if (!backends.disk_archive) return;
    auto result = backends.disk_archive->take_result();
    if (!result) return;
    exports.archive_running = false;
    exports.archive_reads_remote = false;
    const bool stopped = std::exchange(exports.archive_stopped, false);
    chrome.status = outcome_text(*result, stopped, keys::DISK);
}

}  // namespace kavelon_app
