#pragma once
// Files an export writes: always new, never through a link, placed under
// their final name only at the end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace kavelon_export {

// A file this process created (O_EXCL | O_NOFOLLOW, mode 0666 before the
// umask): a taken name, a planted link included, is an error and that file
// is left alone.
class NewFile {
public:
    static std::expected<NewFile, std::error_code> create(const std::filesystem::path& path);
    NewFile(NewFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();

    std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes);
    // The whole of the file at `source` (following links), by the kernel's
    // own copy where it can.
    std::expected<void, std::error_code> copy_from(const std::filesystem::path& source);
    // fsync.
    std::expected<void, std::error_code> flush();
    // Closes now, so a failed close is seen.
    std::expected<void, std::error_code> close();

private:
    explicit NewFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

enum class Placement : std::uint8_t { Placed, Taken };

// Renames `from` onto `to` unless something is already there: then Taken
// and `from` stays. Where the file system refuses the no-replace rename,
// a hard link stands in, and where it has none, a check before the rename.
std::expected<Placement, std::error_code> place_new(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

// A fresh folder "{prefix}XXXXXX" in the system temporary folder, made by
// mkdtemp (mode 0700): never one somebody else put there.
std::expected<std::filesystem::path, std::error_code> new_temp_folder(std::string_view prefix);

// Removes a partial file; a failure is ignored.
void discard(const std::filesystem::path& path);

namespace testing {
// Runs right before every `place_new`, with its target; empty to clear.
void set_before_place(std::function<void(const std::filesystem::path&)> hook);
}  // namespace testing

}  // namespace kavelon_export
