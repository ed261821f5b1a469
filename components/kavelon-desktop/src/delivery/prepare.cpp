/*
 * Walks the chosen files in order and builds one entry for each, stopping at the first failure or
 * at a cancel. An edited file is first rendered into the staging folder, and from then on the copy
 * stands in for the source. Size, type and hash are all taken from the file that will be served,
 * so they describe the same path.
 */
#include "delivery/prepare.hpp"

#include "archive/archive_files.hpp"
#include "kavelon_base/file_reader.hpp"
#include "kavelon_export/edited_copy.hpp"

namespace kavelon_desktop::delivery {

namespace fs = std::filesystem;

namespace {

std::string failed(const std::string& name, const std::string& reason) { return name + ": " + reason; }

}  // namespace

std::expected<std::vector<PreparedEntry>, std::string> prepare_entries(const std::vector<kavelon_app::DeliveryFile>& files,
                                                                       StagingFolder& staging,
                                                                       const std::atomic<bool>& cancel) {
    std::vector<PreparedEntry> entries;
    entries.reserve(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        // Checked once per file, so a render or hash already under way finishes before the cancel
        // takes effect.
        if (cancel.load()) return std::unexpected(std::string(PREPARATION_CANCELLED));
        const kavelon_app::DeliveryFile& file = files[index];
        fs::path served = file.path;
        if (file.edited) {
            if (!file.recipe) return std::unexpected(failed(file.name, "missing recipe"));
            // Asked for only by edited files, so a delivery of originals alone never creates the
            // folder.
            auto folder = staging.ensure();
            if (!folder) return std::unexpected(failed(file.name, folder.error().message()));
            served = *folder / archive::staging_file_name(index, file.name);
            auto written = kavelon_export::routing::write_edited(file.path.native(), served, *file.recipe,
                                                                 file.export_quality);
            if (!written) return std::unexpected(failed(file.name, written.error()));
        }
        std::error_code ec;
        const std::uint64_t size = fs::file_size(served, ec);
        if (ec) return std::unexpected(failed(file.name, ec.message()));
        auto opened = kavelon_base::ReadFile::open(served);
        if (!opened) return std::unexpected(failed(file.name, opened.error().message()));
        auto digest = kavelon_delivery::sha256_reader(std::move(*opened));
        if (!digest) return std::unexpected(failed(file.name, digest.error().message));
        // The entry keeps the frame's own name even when `served` points to a staged copy.
        entries.push_back({file.name, served, std::string(archive::mime_for(served)), size, *digest, file.edited});
    }
    return entries;
}

}  // namespace kavelon_desktop::delivery
