/*
 * Asks where a ZIP should go and has it written by a background worker. The chosen path returns to
 * the caller, who hands it to start with the entries; take_result collects the outcome from the
 * state the worker shares.
 */
#include "archive/desktop_archive.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop::archive {

namespace {

constexpr WorkerTexts TEXTS{"kavelon-archive", "экспорт уже выполняется", "состояние экспорта недоступно"};
constexpr std::string_view VANISHED = "экспорт архива завершился неожиданно";

}  // namespace

std::optional<std::filesystem::path> DesktopArchive::choose_destination(const std::string& suggested_name,
                                                                        const std::optional<std::filesystem::path>& folder) {
    if (!dialogs_) return std::nullopt;
    return dialogs_->save_file(
        {std::string(i18n::tr(i18n::keys::export_selected_as_zip)), suggested_name, {{"ZIP", {"zip"}}}, folder});
}

std::expected<void, std::string> DesktopArchive::start(const std::filesystem::path& destination,
                                                       std::vector<ArchiveEntry> entries) {
    ArchiveBudget budget = ArchiveBudget::starting_now();
    // Copied out first: budget is moved into the job below and must not be read after that.
    auto cancel = budget.cancel;
    // The job holds destination, entries and reader by value, because the caller's arguments may
    // be gone while it runs.
    return start_archive_worker(state_, std::move(cancel), TEXTS,
                                [destination, entries = std::move(entries), budget = std::move(budget),
                                 remote = remote_]() { return write_archive(destination, entries, budget, remote); });
}

std::optional<ArchiveResult> DesktopArchive::take_result() { return take_archive_result(state_, VANISHED); }

}  // namespace kavelon_desktop::archive
