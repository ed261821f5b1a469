/*
 * Creates a file that must not exist yet and fills it from memory or from another file. The object
 * owns the descriptor until close or destruction. Calling flush and then close before dropping it
 * matters when errors count, since the destructor ignores them.
 */
#include "kavelon_base/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavelon_base {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes the source on each way out of copy_from.
class ReadFd {
public:
    explicit ReadFd(int fd) : fd(fd) {}
    ~ReadFd() {
        if (fd >= 0) ::close(fd);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int fd;
};

}  // namespace

std::expected<NewFile, std::error_code> NewFile::create(const fs::path& path) {
    // O_EXCL makes an existing path, even a dangling link, fail instead of being overwritten; the
    // process umask narrows mode 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    return NewFile(fd);
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> NewFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // A write may take only part: if 4 of 10 bytes went out, the loop goes on with the other
        // 6.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::error_code> NewFile::copy_from(const fs::path& source) {
    ReadFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return std::unexpected(last_error());
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return std::unexpected(last_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    bool kernel_copy = true;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = 0;
        if (kernel_copy) {
            // Null offsets advance both descriptors' own positions, so each round continues where
            // the last stopped. One call asks for at most 1 GiB, and zero marks the end of the
            // source.
            n = ::copy_file_range(in.fd, nullptr, fd_, nullptr, std::size_t{1} << 30, 0);
            // The kernel or the file systems cannot do this copy. The read and write path resumes
            // at the current positions, so nothing is copied twice.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel_copy = false;
                continue;
            }
        } else {
            n = ::read(in.fd, buffer, sizeof buffer);
            if (n > 0) {
                if (auto written = write_all({buffer, static_cast<std::size_t>(n)}); !written) return written;
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) return {};
    }
}

std::expected<void, std::error_code> NewFile::flush() {
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::error_code> NewFile::close() {
    // Cleared before closing so that the destructor or a second call cannot close a number reused
    // elsewhere; a repeated close simply succeeds.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace kavelon_base
