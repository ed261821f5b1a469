// The next start after a restore that was stopped dead.

#include <algorithm>

#include "kavelon_base/log.hpp"
#include "sqlite/backup_check.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/restore_files.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view LOG_TARGET = "kavelon_storage::sqlite::store";
}  // namespace

// Acts just when the live file is missing. A sound ".part" copy is moved into its place; a bad one
// is set aside and the latest "bak" copy is put back instead.
void finish_interrupted_restore(const fs::path& live) {
    if (metadata_readable(live)) return;
    const fs::path part = append_suffix(live, ".part");
    if (!is_plain_file(part)) return;
    if (validate_backup(part)) {
        if (move_into_place(part, live)) {
            LOG_WARN(LOG_TARGET, "восстановление кэша было прервано, его копия поставлена на место path={}",
                     log_token(live));
        }
        // Returns even if the move failed: the sound copy stays where it is, so a later start can
        // try again.
        return;
    }
    auto kept = quarantine(part);
    // If the bad copy cannot be set aside, nothing else is moved.
    if (!kept) return;
    LOG_WARN(LOG_TARGET, "незавершённая копия восстановления кэша сохранена для диагностики path={} quarantined={}",
             log_token(part), log_token(*kept));
    auto copies = recovery_copies(live, "bak");
    if (copies.empty()) return;
    // Copies are compared by number, not by name, so 10 ranks above 9.
    const auto newest = std::ranges::max_element(copies, {}, &std::pair<std::uint32_t, fs::path>::first);
    if (move_into_place(newest->second, live)) {
        LOG_WARN(LOG_TARGET, "кэш возвращён из копии, отложенной восстановлением path={} copy={}", log_token(live),
                 log_token(newest->second));
    }
}

}  // namespace kavelon_storage::sqlite
