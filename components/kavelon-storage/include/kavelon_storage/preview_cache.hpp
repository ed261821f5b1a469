#pragma once
// On-disk store of encoded previews: an SQLite index ("previews.db") and a
// folder of sharded preview files, addressed by a 64-bit key and a size
// variant 0..3. The bytes are opaque; nothing here decodes an image.
// One instance is shared by every thread; all calls are thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_storage/storage_error.hpp"

namespace kavelon_storage {

inline constexpr std::int64_t PREVIEW_FORMAT_VERSION = 2;

struct StoredPreview {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t perceptual_hash = 0;

    friend bool operator==(const StoredPreview&, const StoredPreview&) = default;
};

struct PreviewUsage {
    std::uint64_t thumbnails = 0;
    std::uint64_t medium = 0;
    std::uint64_t large = 0;
    std::uint64_t full = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t count = 0;

    friend bool operator==(const PreviewUsage&, const PreviewUsage&) = default;
};

struct ClearOutcome {
    std::uint64_t removed = 0;
    std::uint64_t failed = 0;
};

// Milliseconds since the Unix epoch; must be callable from any thread.
using PreviewClock = std::shared_ptr<const std::function<std::int64_t()>>;

// Real-time clock in milliseconds, 0 before the epoch.
std::int64_t wall_clock_ms();

struct PreviewCacheOptions {
    PreviewClock clock;  // wall_clock_ms when empty
    std::chrono::milliseconds busy_timeout{5000};
};

// The entry's file path below the files folder, e.g. key 0x0123456789abcdef
// variant 0 -> "0/1/2/3/4/5/6/789abcdef_s1".
std::string shard_relative(std::uint64_t key, unsigned size_variant);

class PreviewCache {
public:
    static StorageResult<PreviewCache> open(const std::filesystem::path& index_path,
                                            const std::filesystem::path& files_dir);
    static StorageResult<PreviewCache> open(const std::filesystem::path& index_path,
                                            const std::filesystem::path& files_dir,
                                            PreviewCacheOptions options);

    PreviewCache(PreviewCache&&) noexcept;
    PreviewCache& operator=(PreviewCache&&) noexcept;
    ~PreviewCache();

    // A hit refreshes the entry's last use; nullopt is a miss.
    StorageResult<std::optional<StoredPreview>> load(std::uint64_t key, unsigned size_variant) const;
    StorageResult<void> store(std::uint64_t key, unsigned size_variant, const StoredPreview& preview) const;
    // An absent entry is no error.
    StorageResult<void> remove(std::uint64_t key, unsigned size_variant) const;

    // Deletes entries whose last use is at or before now - max_age, the age
    // given as whole seconds and nanoseconds (below 1e9).
    StorageResult<std::uint64_t> evict_expired(std::uint64_t max_age_seconds,
                                               std::uint32_t max_age_nanos = 0) const;
    // Deletes least recently used entries until the stored bytes fit.
    StorageResult<std::uint64_t> evict_to_budget(std::uint64_t budget_bytes) const;
    StorageResult<PreviewUsage> usage() const;
    // Deletes files no entry owns and leftover temporary files.
    StorageResult<std::uint64_t> cleanup() const;
    // Empties the index and the files folder.
    StorageResult<ClearOutcome> clear_all() const;

    struct Impl;

private:
    explicit PreviewCache(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Every regular file below `folder`, appended to `out`; links are neither
// followed nor listed.
StorageResult<void> collect_files(const std::filesystem::path& folder,
                                  std::vector<std::filesystem::path>& out);
// Removes the empty folders below `folder` (never `folder` itself).
void prune_empty_dirs(const std::filesystem::path& folder);

}  // namespace kavelon_storage
