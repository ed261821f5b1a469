/*
 * Packs a list of photos into one archive file, in two stages. Collecting settles each entry on a
 * local file, staging edited and remote ones in a temporary folder, and records its size and id.
 * Writing then streams those files through a buffered sink into a partial file beside the
 * destination, which is renamed into place once synced and closed. A failing entry is usually just
 * listed as skipped, whereas a spent budget, a staging folder that cannot be made or a write error
 * ends the run. Staged files must outlive the writing, because the reader opens them by path.
 */
#include "archive/archive_writer.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "archive/archive_files.hpp"
#include "kavelon_base/temp_file.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/zip_stream.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/new_file.hpp"

namespace kavelon_desktop::archive {

namespace fs = std::filesystem;

namespace {

using kavelon_delivery::IoError;
using kavelon_domain::source::display_path;
using kavelon_export::NewFile;

std::atomic<std::uint64_t> ARCHIVE_SEQ{0};
constexpr std::size_t WRITE_BUFFER = 8192;

std::string path_error(const fs::path& path, const std::string& error) {
    return fmt::format("{}: {}", display_path(path), error);
}

// Removes the staging folder with all it holds on every way out; the
// partial archive is a `TempFile`, which removes itself.
struct ExportCleanup {
    // Set only once the folder exists, so a run that staged nothing removes nothing.
    std::optional<fs::path> staging;
    ~ExportCleanup() {
        std::error_code ignored;
        if (staging) fs::remove_all(*staging, ignored);
    }
};

// The staging folder, made on first need under a name nobody can guess.
std::expected<fs::path, std::string> staging_folder(ExportCleanup& cleanup, std::uint64_t seq) {
    // Later entries reuse the folder made for the first one that needed it.
    if (cleanup.staging) return *cleanup.staging;
    const std::string prefix = fmt::format("kavelon-archive-{}-{}-", ::getpid(), seq);
    auto folder = kavelon_export::new_temp_folder(prefix);
    if (!folder) {
        std::error_code ignored;
        return std::unexpected(path_error(fs::temp_directory_path(ignored) / prefix, folder.error().message()));
    }
    cleanup.staging = *folder;
    return *cleanup.staging;
}

// 8192 bytes buffered over the partial file; it looks at the budget before
// every write, so a stopped run ends between two blocks.
class PartialFileSink final : public kavelon_delivery::ByteSink {
public:
    // Keeps references only, so the file and the budget must outlive the sink.
    PartialFileSink(NewFile& file, const ArchiveBudget& budget) : file_(file), budget_(budget) {}

    std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override {
        if (auto stop = budget_.check()) {
            // Kept aside so the caller can tell a stop from a real write error and report its text
            // without a path.
            stopped_ = *stop;
            return std::unexpected(IoError::other(*stop));
        }
        // Buffered bytes go out first to keep the order. With 8000 bytes held and 300 arriving,
        // 8300 exceeds 8192, so the 8000 are written and the 300 then start a fresh buffer.
        if (used_ + bytes.size() > buffer_.size()) {
            if (auto flushed = flush(); !flushed) return std::unexpected(IoError::from(flushed.error()));
        }
        // A block this large skips the buffer, which is empty by now: either it was just flushed
        // or it held nothing.
        if (bytes.size() >= buffer_.size()) {
            if (auto put = file_.write_all(bytes); !put) return std::unexpected(IoError::from(put.error()));
            return {};
        }
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return {};
    }

    // Must be called after the last write, since the destructor does not write out what is still
    // buffered.
    std::expected<void, std::error_code> flush() {
        if (used_ == 0) return {};
        auto put = file_.write_all(std::span<const std::uint8_t>(buffer_.data(), used_));
        // Cleared even when the write failed, so those bytes are not tried again.
        used_ = 0;
        return put;
    }

    const std::optional<std::string>& stopped() const { return stopped_; }

private:
    NewFile& file_;
    const ArchiveBudget& budget_;
    std::array<std::uint8_t, WRITE_BUFFER> buffer_{};
    std::size_t used_ = 0;
    std::optional<std::string> stopped_;
};

// Members and reader are filled together under the same ids; a member without its path in the
// reader could not be opened.
struct Collected {
    std::vector<kavelon_delivery::ZipMember> members;
    std::vector<std::string> skipped;
    LocalFileReader reader;
};

std::string skipped_text(const ArchiveEntry& entry, std::string_view error) {
    return fmt::format("{}: {}", entry.name, error);
}

// The file that carries the entry, staged when it has to be; a text for
// the skipped list when there is none.
std::expected<fs::path, std::string> entry_file(const ArchiveEntry& entry, std::uint64_t index,
                                                const fs::path& staging, const RemoteRead& remote) {
    const fs::path staged = staging / staging_file_name(index, entry.name);
    // Tested before the remote read, so an entry that is both edited and remote is handed to
    // write_edited with its source unchanged.
    if (entry.edited) {
        if (!entry.recipe) return std::unexpected(skipped_text(entry, NO_RECIPE_TEXT));
        auto written = kavelon_export::routing::write_edited(entry.source, staged, *entry.recipe, entry.jpeg_quality);
        if (!written) return std::unexpected(skipped_text(entry, written.error()));
        return staged;
    }
    auto bytes = remote(entry.source);
    if (!bytes) return std::unexpected(skipped_text(entry, bytes.error()));
    auto file = NewFile::create(staged);
    if (!file) return std::unexpected(skipped_text(entry, file.error().message()));
    if (auto put = file->write_all(**bytes); !put) return std::unexpected(skipped_text(entry, put.error().message()));
    // Closed explicitly because some write errors surface only at close; the entry is then skipped
    // instead of being packed damaged.
    if (auto closed = file->close(); !closed) return std::unexpected(skipped_text(entry, closed.error().message()));
    return staged;
}

// Other entries are read where they lie, without a copy.
bool needs_staging(const ArchiveEntry& entry) {
    return entry.edited || entry.source.starts_with(kavelon_preview::REMOTE_URI_PREFIX);
}

std::expected<Collected, std::string> collect(const std::vector<ArchiveEntry>& entries, const ArchiveBudget& budget,
                                              ExportCleanup& cleanup, std::uint64_t seq, const RemoteRead& remote) {
    Collected c;
    c.members.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Checked between entries only: a remote read or an edit already under way finishes first.
        if (auto stop = budget.check()) return std::unexpected(*stop);
        const ArchiveEntry& entry = entries[index];
        fs::path file = entry.source;
        if (needs_staging(entry)) {
            auto staging = staging_folder(cleanup, seq);
            // Without a folder no further entry could be staged, so this ends the run instead of
            // skipping one entry.
            if (!staging) return std::unexpected(staging.error());
            auto staged = entry_file(entry, index, *staging, remote);
            if (!staged) {
                c.skipped.push_back(staged.error());
                continue;
            }
            file = *staged;
        }
        std::error_code ec;
        // Measured on the file that will really be packed, so an edited entry gets the size of its
        // staged result. This also catches local files that have disappeared.
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec) {
            c.skipped.push_back(skipped_text(entry, ec.message()));
            continue;
        }
        // Numbered by position in the request, so skips leave gaps: if the second of three entries
        // fails, the ids are archive-0 and archive-2.
        const std::string id = fmt::format("archive-{}", index);
        const std::string name = entry.folder.empty() ? entry.name : entry.folder + "/" + entry.name;
        // File names may hold bytes that are not valid UTF-8; these are replaced in the member
        // name, while the path given to the reader stays exact.
        c.members.push_back({kavelon_delivery::DeliveryId(id), kavelon_base::utf8_lossy(name), size});
        c.reader.insert(kavelon_delivery::DeliveryId(id), file);
    }
    return c;
}

}  // namespace

// The atomic increment gives concurrent callers different numbers, starting from 0.
std::uint64_t next_archive_seq() { return ARCHIVE_SEQ.fetch_add(1); }

RemoteRead media_registry_read() {
    return [](std::string_view source) -> std::expected<kavelon_preview::SharedBytes, std::string> {
        auto bytes = kavelon_preview::media_source::read(fs::path(std::string(source)));
        if (!bytes) return std::unexpected(bytes.error().message());
        return *bytes;
    };
}

ArchiveResult write_archive(const fs::path& destination, const std::vector<ArchiveEntry>& entries,
                            const ArchiveBudget& budget, const RemoteRead& remote) {
    const std::uint64_t seq = next_archive_seq();
    // Declared before the collected files and the partial archive, so it is destroyed after them
    // and the staged files last through the writing.
    ExportCleanup cleanup;
    auto collected = collect(entries, budget, cleanup, seq, remote);
    if (!collected) return std::unexpected(collected.error());
    // Reached for an empty request and also when every entry was skipped; the individual reasons
    // are not returned then.
    if (collected->members.empty()) return std::unexpected(std::string(NO_FILES_TEXT));
    if (auto stop = budget.check()) return std::unexpected(*stop);

    // Beside the destination under a short name of its own: never a file of
    // somebody else's, and it fits wherever the destination's name fits.
    auto part = kavelon_base::TempFile::beside(destination);
    if (!part) return std::unexpected(path_error(destination, part.error().message()));
    const fs::path& part_path = part->path();
    PartialFileSink sink(part->file(), budget);
    auto written =
        kavelon_delivery::write_archive(sink, collected->members, collected->reader, kavelon_delivery::ZipMethod::Stored);
    if (!written) {
        // A stop reaches this point as a write error, so it has to be told apart before the path
        // is added.
        if (sink.stopped()) return std::unexpected(*sink.stopped());
        return std::unexpected(path_error(part_path, written.error().display_text()));
    }
    // On the disk before the rename, so a crash never leaves an empty
    // archive under the final name.
    if (auto flushed = sink.flush(); !flushed) return std::unexpected(path_error(part_path, flushed.error().message()));
    // Works only after the sink's own flush, as bytes still in its buffer are unknown to the file.
    if (auto synced = part->file().flush(); !synced) return std::unexpected(path_error(part_path, synced.error().message()));
    if (auto closed = part->file().close(); !closed) return std::unexpected(path_error(part_path, closed.error().message()));
    if (auto placed = part->commit(); !placed) return std::unexpected(path_error(destination, placed.error().message()));
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(destination, ec);
    kavelon_app::ArchiveSummary report;
    report.destination = {kavelon_app::ArchiveTarget::LocalFile, destination.string()};
    report.skipped = std::move(collected->skipped);
    report.files = collected->members.size();
    // The archive is already in place, so failing to read its size reports 0 bytes rather than
    // failing the run.
    report.bytes = ec ? 0 : size;
    return report;
}

}  // namespace kavelon_desktop::archive
