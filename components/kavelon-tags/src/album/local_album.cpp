/*
 * Works out where a local album folder goes and creates it on a worker. destination turns the
 * typed parent and name into a path, begin starts the worker on a path, and poll hands over its
 * answer once. The receiver in answer_ stays until that answer, or a closed channel, is seen.
 */
#include "kavelon_tags/local_album.hpp"

#include <fmt/format.h>

#include <system_error>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

namespace {

void spawn_detached(std::function<void()> job) { (void)kavelon_base::worker::spawn(std::move(job)); }

// A directory that already exists counts as success, since create_directories reports no error for
// it.
AlbumFolderMaker::Made make_folder(const std::filesystem::path& folder) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) return std::unexpected(failure.message());
    // create_directories says nothing when a file already has the name.
    if (!std::filesystem::is_directory(folder, failure)) {
        return std::unexpected(std::make_error_code(std::errc::not_a_directory).message());
    }
    return folder;
}

}  // namespace

// Gives nothing unless the name parses and the trimmed parent is a non-empty absolute path without
// a NUL. A relative parent would depend on the process's working directory.
std::optional<std::filesystem::path> LocalAlbumDraft::destination() const {
    const auto album = kavelon_domain::AlbumName::parse(name);
    const std::string_view trimmed = kavelon_base::trim_white_space(parent);
    if (!album || trimmed.empty() || kavelon_domain::source::holds_nul(trimmed)) return std::nullopt;
    std::filesystem::path folder(trimmed);
    if (!folder.is_absolute()) return std::nullopt;
    return folder / album->text();
}

std::string album_day_name(kavelon_domain::Timestamp taken) {
    const auto date = kavelon_domain::civil::civil_from_days(taken.unix_day());
    // The sign is written apart because the width of 4 would count it: year -5 gives "-0005",
    // where a plain {:04} gives "-005". Year 33 gives "0033".
    const std::string year =
        date.year < 0 ? fmt::format("-{:04}", -date.year) : fmt::format("{:04}", date.year);
    return fmt::format("{}-{:02}-{:02}", year, date.month, date.day);
}

AlbumFolderMaker::AlbumFolderMaker(Spawn spawn) : spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

void AlbumFolderMaker::begin(std::filesystem::path folder, Repaint repaint) {
    // A second call while a worker runs is dropped without notice, folder included.
    if (running()) return;
    auto [sender, receiver] = kavelon_base::unbounded_channel<Made>();
    answer_.emplace(std::move(receiver));
    spawn_([tx = std::move(sender), folder = std::move(folder), repaint = std::move(repaint)]() mutable {
        if (tx.send(make_folder(folder)) && repaint) repaint();
    });
}

std::optional<AlbumFolderMaker::Made> AlbumFolderMaker::poll() {
    if (!answer_) return std::nullopt;
    auto got = answer_->try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    // Cleared for an answer and for a closed channel alike, so begin can start again after either.
    answer_.reset();
    if (!got) return Made(std::unexpected(std::string(i18n::tr(i18n::keys::no_response_from_the_service))));
    return std::move(*got);
}

}  // namespace kavelon_tags
