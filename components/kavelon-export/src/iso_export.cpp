/*
 * Packs photos into numbered ISO images, one per volume, in the job's target folder. IsoRun first
 * gathers the items: local originals are read where they lie, while remote originals and edited
 * copies are written to a temporary staging folder. Each usable file becomes a VolumeSource, and
 * from then on packing and writing refer to it by its index in that list. pack_images splits the
 * indices into volumes and write_volume writes each one through a temporary file. A failed item or
 * volume adds a line to the report and the run goes on; the cancel flag is polled between items
 * and between volumes.
 */
#include "kavelon_export/iso_export.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <deque>

#include <fmt/format.h>

#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/new_file.hpp"
#include "kavelon_export/routing_copy.hpp"
#include "kavelon_export/staging_name.hpp"
#include "kavelon_export/volumes.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_export {

namespace fs = std::filesystem;

namespace {

using iso_export::VolumeSource;
using kavelon_domain::source::display_path;

// Together with the process id this gives each run in the process its own folder prefix.
std::atomic<std::uint64_t> job_counter{0};

std::string line(std::string_view subject, std::string_view error) { return fmt::format("{}: {}", subject, error); }

// Removes the staging folder with everything in it, whatever happens.
class StagingDir {
public:
    explicit StagingDir(fs::path path) : path_(std::move(path)) {}
    ~StagingDir() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other owner still reads from it.
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A fresh private folder: never one that is already there.
std::expected<fs::path, std::string> make_staging_dir() {
    auto folder = new_temp_folder(fmt::format("kavelon-iso-{}-{}-", ::getpid(), job_counter.fetch_add(1)));
    if (!folder) return std::unexpected(folder.error().message());
    return *folder;
}

// Splits an item's folder into the directory levels of the image. relative_path() drops a leading
// slash, and "." and ".." are dropped rather than resolved, so "/a/../b/" gives {"a", "b"}.
std::vector<std::string> folder_names(std::string_view dir) {
    std::vector<std::string> out;
    for (const fs::path& part : fs::path(dir).relative_path()) {
        if (part.empty() || part == "." || part == "..") continue;
        out.push_back(kavelon_base::utf8_lossy(part.native()));
    }
    return out;
}

// The close is checked like the write, because some write errors surface only there. After either
// fails the partial file is removed; when creation itself fails nothing is removed, since the path
// may belong to something else.
std::expected<void, std::string> stage_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    auto file = NewFile::create(path);
    if (!file) return std::unexpected(file.error().message());
    auto written = file->write_all(bytes);
    if (written) written = file->close();
    if (!written) {
        discard(path);
        return std::unexpected(written.error().message());
    }
    return {};
}

std::expected<std::uint64_t, std::string> size_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(ec.message());
    return size;
}

// Files enter the image in the order of `picked`, so position k in the image is
// sources[picked[k]]. write_volume depends on this when it hands out paths, and pack_images
// measures with the same function that later describes the real image.
iso::IsoImage image_of(const std::vector<VolumeSource>& sources, const std::vector<std::size_t>& picked,
                       std::string volume_id) {
    iso::IsoImage image{std::move(volume_id), {}};
    image.files.reserve(picked.size());
    for (std::size_t i : picked) image.files.push_back({sources[i].dirs, sources[i].name, sources[i].size});
    return image;
}

// Good for one run: run() moves the report out. It keeps references to the job and the cancel
// flag, so both must outlive it.
class IsoRun {
public:
    IsoRun(const IsoExportJob& job, const std::atomic<bool>& cancel) : job_(job), cancel_(cancel) {}

    IsoExportReport run() {
        auto staging_path = make_staging_dir();
        if (!staging_path) {
            report_.errors.push_back(line("временный каталог", staging_path.error()));
        } else {
            // Must stay alive through write_images, because sources_ holds paths into this folder.
            // Leaving the block deletes it, also after a cancel or a failure.
            StagingDir staging(std::move(*staging_path));
            gather(staging.path());
            // With nothing gathered, the target folder is not even created.
            if (!sources_.empty()) write_images();
        }
        report_.cancelled = cancel_.load();
        return std::move(report_);
    }

private:
    void gather(const fs::path& staging) {
        for (std::size_t i = 0; i < job_.items.size(); ++i) {
            if (cancel_.load()) return;
            const RoutingCopyItem& item = job_.items[i];
            // An original wins over a recipe when an item has both.
            if (item.original) {
                gather_original(staging, i, item);
            } else if (item.recipe) {
                gather_edited(staging, i, item);
            }
        }
    }

    // A local source is added under its own path without a copy. A remote one has no path that can
    // be measured and read later, so its bytes are staged first and the staged path takes its
    // place.
    void gather_original(const fs::path& staging, std::size_t i, const RoutingCopyItem& item) {
        fs::path path = item.source;
        if (routing::is_remote_source(item.source)) {
            auto bytes = kavelon_preview::media_source::read(path);
            if (!bytes) return fail(item.name, bytes.error().message());
            path = staging / staging_file_name(i, item.name);
            if (auto staged = stage_bytes(path, **bytes); !staged) return fail(item.name, staged.error());
        }
        add(std::move(path), item, item.name);
    }

    void gather_edited(const fs::path& staging, std::size_t i, const RoutingCopyItem& item) {
        const std::string edited = routing::edited_file_name(item.name);
        const fs::path path = staging / staging_file_name(i, edited);
        if (auto written = routing::write_edited(item.source, path, *item.recipe, job_.quality); !written) {
            return fail(edited, written.error());
        }
        // Counted once the copy is written and measured, before packing decides whether it fits a
        // volume.
        if (add(path, item, edited)) ++report_.edited;
    }

    // The size comes from the file that will go into the image, not from the gallery, because the
    // volume split is computed from it. A file that can't be measured is reported and left out.
    bool add(fs::path path, const RoutingCopyItem& item, const std::string& name) {
        auto size = size_of(path);
        if (!size) {
            fail(name, size.error());
            return false;
        }
        sources_.push_back({std::move(path), folder_names(item.dir), name, *size});
        return true;
    }

    void write_images() {
        std::error_code ec;
        fs::create_directories(job_.target, ec);
        if (ec) return fail(display_path(job_.target), ec.message());
        auto plan = iso_export::pack_images(
            sources_, volume_capacity(job_.capacity, job_.custom_mib, job_.reserve));
        // Skipped files are too large for a volume even alone; they are listed apart from errors.
        report_.skipped = std::move(plan.skipped);
        for (std::string& error : plan.errors) report_.errors.push_back(std::move(error));
        for (std::size_t v = 0; v < plan.volumes.size(); ++v) {
            if (cancel_.load()) return;
            // Volumes are numbered from 1, while the plan is indexed from 0.
            write_volume(v + 1, plan.volumes[v]);
        }
    }

    // Writes one image to a temporary file and gives it its final name at the end. Any failure
    // returns before the counters are touched, so `images` and `files` cover committed volumes
    // only.
    void write_volume(std::size_t number, const std::vector<std::size_t>& picked) {
        const std::string name = volume_folder_name(number);
        const fs::path image_path = job_.target / (name + ".iso");
        auto temp = TempFile::beside(image_path);
        if (!temp) return fail(display_path(image_path), temp.error().message());
        const auto failed = [&](std::string_view error) { fail(display_path(image_path), error); };
        std::size_t copied = 0;
        // The writer asks by position in the image, which `picked` translates to an entry of
        // sources_. It also gets the cancel flag, so a long volume need not run to its end.
        const iso::FileSource source{[&](std::size_t index) { return sources_[picked[index]].path; }, &cancel_,
                                     &copied};
        BufferedFileSink sink(temp->file());
        if (auto written = iso::write_iso(sink, image_of(sources_, picked, name), source); !written) {
            return failed(written.error());
        }
        // The sink's own buffer must be emptied into the file first; otherwise the flush to disk
        // below would miss the tail of the image.
        if (auto flushed = sink.flush(); !flushed) return failed(flushed.error());
        // A failed flush to disk is this volume's failure: no image is
        // reported that may not be there.
        auto synced = temp->file().flush();
        if (synced) synced = temp->commit();
        if (!synced) return failed(synced.error().message());
        report_.images.push_back(image_path);
        report_.files += picked.size();
    }

    void fail(std::string_view subject, std::string_view error) { report_.errors.push_back(line(subject, error)); }

    const IsoExportJob& job_;
    const std::atomic<bool>& cancel_;
    IsoExportReport report_;
    std::vector<VolumeSource> sources_;
};

}  // namespace

namespace iso_export {

// Splits files into volumes in their given order and never goes back to fill a gap in an earlier
// one, so each volume is a rising run of indices. Returned indices refer to `sources`.
ImagePlan pack_images(const std::vector<VolumeSource>& sources, std::uint64_t capacity) {
    ImagePlan plan;
    const auto fits = [&](const std::vector<std::size_t>& picked) {
        const auto size = iso::image_size(image_of(sources, picked, "volume-000"));
        return size && *size <= capacity;
    };
    std::deque<std::size_t> pending;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Each file is measured alone with the image's own overhead. Whatever reaches `pending` is
        // known to fit by itself, which lets the loops below stop at one file without another
        // check.
        const auto alone = iso::image_size(image_of(sources, {i}, "volume-000"));
        if (!alone) {
            plan.errors.push_back(line(sources[i].name, alone.error()));
        } else if (*alone > capacity) {
            plan.skipped.push_back(sources[i].name);
        } else {
            pending.push_back(i);
        }
    }
    while (!pending.empty()) {
        std::vector<std::size_t> volume;
        std::uint64_t used = 0;
        while (!pending.empty()) {
            // A quick estimate that counts data only, in whole sectors: with 2048-byte sectors a
            // 5000-byte file takes 3 of them, 6144 bytes. The first file is taken regardless, so
            // each round makes progress.
            const std::uint64_t rounded = (sources[pending.front()].size + iso::SECTOR - 1) / iso::SECTOR * iso::SECTOR;
            if (!volume.empty() && used + rounded > capacity) break;
            volume.push_back(pending.front());
            used += rounded;
            pending.pop_front();
        }
        // The exact size adds directories and names, so the estimate may have taken too many.
        // Files go back from the end to the front of the queue, which keeps the order: if {4, 5,
        // 6} is too big, 6 returns ahead of 7.
        while (volume.size() > 1 && !fits(volume)) {
            pending.push_front(volume.back());
            volume.pop_back();
        }
        plan.volumes.push_back(std::move(volume));
    }
    return plan;
}

IsoExportReport write_volume_isos(const IsoExportJob& job, const std::atomic<bool>& cancel) {
    return IsoRun(job, cancel).run();
}

}  // namespace iso_export

IsoExportSession IsoExportSession::spawn(IsoExportJob job, std::shared_ptr<kavelon_base::Repainter> ui) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Read before the job is moved into the task below.
    const bool remote = routing::any_remote(job.items);
    // The task and the session share ownership of the flag, so it stays valid whichever of them
    // ends first.
    auto reports = SingleReport<IsoExportReport>::start(
        [job = std::move(job), cancel] { return iso_export::write_volume_isos(job, *cancel); }, std::move(ui));
    return IsoExportSession(std::move(reports), std::move(cancel), remote);
}

}  // namespace kavelon_export
