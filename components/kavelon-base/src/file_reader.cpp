/*
 * Reads a file through one descriptor that open obtains and the destructor closes; a failed system
 * call comes back as its errno value.
 */
#include "kavelon_base/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kavelon_base {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<ReadFile, std::error_code> ReadFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    return ReadFile(fd);
}

ReadFile::~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::uint64_t, std::error_code> ReadFile::regular_size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
    // Folders, pipes and devices are refused because their st_size does not tell how many bytes a
    // read would give.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::error_code> ReadFile::read_up_to(std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd_, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // End of file is no error: a 10-byte file read with size 16 returns 10, so the caller must
        // compare the counts.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace kavelon_base
