#pragma once
// The folder that holds one delivery's rendered copies: made only when the
// first copy is written, private to this user, never an existing name or
// link, and removed without following links.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace kavelon_desktop::delivery {

// "kavelon-delivery-{pid}-{number}" in the temporary folder.
[[nodiscard]] std::filesystem::path staging_directory(std::uint64_t number);

// Shared by the backend and the task that fills it; safe from any thread.
class StagingFolder {
public:
    // Takes the next number of `sequence` for its first name.
    explicit StagingFolder(std::shared_ptr<std::atomic<std::uint64_t>> sequence);

    // Creates the folder on the first call (mode 0700); a name already
    // taken, by anything, moves on to the next number. Fails once removed.
    std::expected<std::filesystem::path, std::error_code> ensure();
    // The folder that was made, if any.
    [[nodiscard]] std::optional<std::filesystem::path> created() const;
    [[nodiscard]] const std::filesystem::path& planned() const { return planned_; }
    // Deletes what was made, errors ignored; later `ensure` calls fail.
    void remove();

private:
    std::shared_ptr<std::atomic<std::uint64_t>> sequence_;
    std::filesystem::path planned_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> created_;
    bool removed_ = false;
};

// Removes `path` and, for a folder, everything in it, never following a
// link; a link itself is removed, not its target.
void remove_tree(const std::filesystem::path& path);

}  // namespace kavelon_desktop::delivery
