#pragma once
// A file this process created itself and writes from the start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace kavelon_base {

class TempFile;

// Created with O_EXCL | O_NOFOLLOW (mode 0666 before the umask): a taken
// name, a planted link included, is an error and that file is left alone.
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
    // Closes now, so a failed close is seen; closing twice is fine.
    std::expected<void, std::error_code> close();

private:
    friend class TempFile;
    explicit NewFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kavelon_base
