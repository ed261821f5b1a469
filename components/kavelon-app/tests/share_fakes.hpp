/*
 * Lets the share tests run without a network by answering from public fields that a test fills in.
 * Each request is noted with its link key and path before the failure is looked at, so refused
 * requests are recorded as well. The mutex guards that record alone; the public fields must be set
 * while no request is running.
 */
#pragma once
// A public-link backend that serves one fixed folder from memory and
// remembers what it was asked.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_app/backends/source_backends.hpp"

namespace kavelon_app::testing {

class FakeShareSource final : public ShareSourceBackend {
public:
    std::vector<kavelon_domain::RemoteEntry> entries;
    std::optional<ShareAccessError> failure;  // every call fails with it
    kavelon_domain::SourceBytes file_bytes{'x'};
    // Left empty, a preview request still succeeds and reports that there is no preview, which is
    // different from a failure.
    std::optional<kavelon_domain::SourceBytes> preview;

    std::expected<kavelon_domain::RemotePage, ShareAccessError> list_folder(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path,
        kavelon_domain::PageRequest request) override {
        note(link, path);
        if (failure) return std::unexpected(*failure);
        kavelon_domain::RemotePage page;
        page.total = entries.size();
        page.offset = request.offset;
        page.limit = request.limit;
        // Comparing i - request.offset with the limit avoids adding offset and limit, which could
        // overflow. With three entries, offset 2 and limit 10 give one item; an offset of 3 gives
        // an empty page whose total is still 3.
        for (std::uint64_t i = request.offset; i < entries.size() && i - request.offset < request.limit; ++i) {
            page.items.push_back(entries[i]);
        }
        return page;
    }
    std::expected<kavelon_domain::SourceBytes, ShareAccessError> read_file(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) override {
        note(link, path);
        if (failure) return std::unexpected(*failure);
        return file_bytes;
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> read_preview(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) override {
        note(link, path);
        if (failure) return std::unexpected(*failure);
        return preview;
    }

    // Returns a copy made under the lock, so the caller can go through it while further requests
    // arrive.
    std::vector<std::pair<std::string, std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void note(const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(link.key, path.text());
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace kavelon_app::testing
