/*
 * Listings come from one page generator, whichever of the two listing calls asks, while file and
 * preview reads look the path's text up in maps. The calls take the mutex and may come from
 * several threads. Tests fill the fields directly, so they should do it before calls begin or hold
 * the mutex.
 */
#pragma once
// A Disk source served from memory: pages of generated entries, files and
// previews by path, and chosen failures.

#include <map>
#include <mutex>

#include "kavelon_domain/disk_source.hpp"

namespace preview_test {

using kavelon_domain::RemoteEntry;
using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;

class FakeDisk : public kavelon_domain::DiskSourceBackend {
public:
    // `pages` full pages of 1000 photos and then one of `tail` entries; no
    // totals, so only a short page ends the listing.
    void set_listing(std::size_t pages, std::size_t tail) {
        full_pages = pages;
        tail_entries = tail;
    }

    std::expected<RemotePage, std::string> list_folder(const RemotePath&, std::uint64_t offset,
                                                       std::uint64_t limit) override {
        return page(offset, limit);
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const RemotePath& file) override {
        std::lock_guard lock(mutex);
        ++file_reads;
        auto it = files.find(file.text());
        if (it == files.end()) return std::unexpected("нет такого файла");
        return it->second;
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const RemotePath& file) override {
        std::lock_guard lock(mutex);
        auto it = previews.find(file.text());
        // Unlike a missing file, a missing preview is no error.
        if (it == previews.end()) return std::optional<kavelon_domain::SourceBytes>();
        return std::optional<kavelon_domain::SourceBytes>(it->second);
    }
    std::expected<RemotePage, std::string> list_stream(std::uint64_t offset, std::uint64_t limit) override {
        return page(offset, limit);
    }

    std::size_t full_pages = 0;
    std::size_t tail_entries = 0;
    std::optional<std::string> failure;  // every listing call fails with it
    std::mutex mutex;
    std::map<std::string, kavelon_domain::SourceBytes> files;
    std::map<std::string, kavelon_domain::SourceBytes> previews;
    int pages_read = 0;
    int file_reads = 0;

private:
    std::expected<RemotePage, std::string> page(std::uint64_t offset, std::uint64_t limit) {
        std::lock_guard lock(mutex);
        // Counted before the failure check, so failed listings count too.
        ++pages_read;
        if (failure) return std::unexpected(*failure);
        RemotePage p;
        p.offset = offset;
        p.limit = limit;
        // Pages are always 1000 apart, whatever limit is asked for; the limit is only echoed. With
        // two full pages and a tail of 5, offset 1000 gives 1000 entries, offset 2000 gives
        // f2000.jpg to f2004.jpg, and offset 3000 gives none.
        const std::uint64_t index = offset / 1000;
        const std::size_t count = index < full_pages ? 1000 : index == full_pages ? tail_entries : 0;
        for (std::size_t i = 0; i < count; ++i) {
            RemoteEntry e;
            e.name = "f" + std::to_string(offset + i) + ".jpg";
            // Dereferenced without a check, so the generated names must stay valid paths.
            e.path = *RemotePath::parse("/photos/" + e.name);
            p.items.push_back(std::move(e));
        }
        return p;
    }
};

}  // namespace preview_test
