/*
 * Starts an archive upload on a worker and hands its result back later through the state shared by
 * both calls. Without credentials nothing is started.
 */
#include "disk_archive/desktop_disk_archive.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop::disk_archive {

namespace {

constexpr archive::WorkerTexts TEXTS{"kavelon-disk-archive", "выгрузка уже выполняется", "состояние выгрузки недоступно"};
constexpr std::string_view VANISHED = "выгрузка архива завершилась неожиданно";

}  // namespace

std::expected<void, std::string> DesktopDiskArchive::start(const std::string& disk_path,
                                                           std::vector<ArchiveEntry> entries) {
    if (!credentials_) return std::unexpected(std::string(i18n::tr(i18n::keys::signing_in_to_yandex_is_not_available)));
    // The budget starts here, before the worker is launched, not when the upload itself begins.
    ArchiveBudget budget = ArchiveBudget::starting_now();
    // Must be taken before `budget` is moved into the closure below.
    auto cancel = budget.cancel;
    // The closure holds its own values and does not capture `this` or the caller's arguments by
    // reference.
    return archive::start_archive_worker(
        state_, std::move(cancel), TEXTS,
        [disk_path, entries = std::move(entries), credentials = *credentials_, budget = std::move(budget),
         parts = parts_, remote = remote_]() {
            return upload_archive(disk_path, entries, credentials, budget, parts, remote);
        });
}

std::optional<ArchiveResult> DesktopDiskArchive::take_result() {
    return archive::take_archive_result(state_, VANISHED);
}

}  // namespace kavelon_desktop::disk_archive
