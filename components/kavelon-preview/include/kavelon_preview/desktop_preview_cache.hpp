#pragma once
// The desktop preview store: the storage component's preview index and
// files behind the backend interface. Storage errors become empty answers.

#include <filesystem>
#include <optional>

#include "kavelon_preview/preview_cache_backend.hpp"
#include "kavelon_storage/preview_cache.hpp"

namespace kavelon_preview {

class DesktopPreviewCache final : public PreviewCacheBackend {
public:
    DesktopPreviewCache(kavelon_storage::PreviewCache store, std::filesystem::path index,
                        std::filesystem::path previews)
        : store_(std::move(store)), index_(std::move(index)), previews_(std::move(previews)) {}

    std::optional<CachedPreview> load(std::uint64_t key, PreviewSize size) override;
    void store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) override;
    void remove(std::uint64_t key, PreviewSize size) override;
    std::uint64_t evict_stale(std::chrono::nanoseconds max_age) override;
    std::uint64_t evict_to_budget(std::uint64_t budget_bytes) override;
    std::uint64_t cleanup() override;
    std::optional<CacheLocations> locations() override;
    std::optional<CacheUsage> usage() override;
    std::optional<CacheClearOutcome> clear() override;

private:
    kavelon_storage::PreviewCache store_;
    std::filesystem::path index_;
    std::filesystem::path previews_;
};

namespace preview_cache {

// The store of the data folder ("previews.db" and "previews"); none without
// a data folder (silently) or when it cannot be opened (one warning).
SharedPreviewCache open_preview_cache();
// The same for a given data folder.
SharedPreviewCache open_preview_cache_in(const std::optional<std::filesystem::path>& data_dir);

// Shows the folder in the desktop's file manager ("xdg-open"); does not
// wait, and a failure to start it is ignored.
void reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace preview_cache

}  // namespace kavelon_preview
