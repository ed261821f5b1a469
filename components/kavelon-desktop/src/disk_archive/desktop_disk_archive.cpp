#include "disk_archive/desktop_disk_archive.hpp"

namespace kavelon_desktop::disk_archive {

namespace {

constexpr archive::WorkerTexts TEXTS{"kavelon-disk-archive", "выгрузка уже выполняется", "состояние выгрузки недоступно"};
constexpr std::string_view VANISHED = "выгрузка архива завершилась неожиданно";

}  // namespace

std::expected<void, std::string> DesktopDiskArchive::start(const std::string& disk_path,
                                                           std::vector<ArchiveEntry> entries) {
    if (!credentials_) return std::unexpected(std::string(NO_SIGN_IN_TEXT));
    ArchiveBudget budget = ArchiveBudget::starting_now();
    auto cancel = budget.cancel;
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
