#pragma once
// A file opened for reading, closed with its owner, and reads that fill the
// caller's buffer through interrupted and short system reads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kavelon_base {

class ReadFile {
public:
    static std::expected<ReadFile, std::error_code> open(const std::filesystem::path& path);
    ReadFile(ReadFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ReadFile& operator=(ReadFile&&) = delete;
    ~ReadFile();

    // Size from the open file's own status; an error for anything but a
    // regular file.
    std::expected<std::uint64_t, std::error_code> regular_size() const;
    // Up to `size` bytes; fewer only at the end of the file.
    std::expected<std::size_t, std::error_code> read_up_to(std::uint8_t* out, std::size_t size);

private:
    explicit ReadFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kavelon_base
