#include "kavelon_base/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace kavelon_base {

std::filesystem::path part_path(const std::filesystem::path& path) {
    auto result = path;
    result += ".part";
    return result;
}

namespace {

std::expected<void, std::string> write_through(const std::filesystem::path& path,
                                               const std::filesystem::path& part,
                                               std::span<const std::byte> bytes) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return std::unexpected(fmt::format("cannot create temporary file: {}", std::strerror(errno)));
    }
    auto fail = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(part.c_str());
        return std::unexpected(fmt::format("{}: {}", what, std::strerror(err)));
    };
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write temporary file");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot flush temporary file");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(part.c_str());
        return std::unexpected(fmt::format("cannot close temporary file: {}", std::strerror(err)));
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(part.c_str());
        return std::unexpected(fmt::format("cannot move file into place: {}", std::strerror(err)));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const std::byte> bytes) {
    return write_through(path, part_path(path), bytes);
}

std::expected<void, std::string> write_file_atomic_through(const std::filesystem::path& path,
                                                           const std::filesystem::path& part,
                                                           std::string_view bytes) {
    return write_through(path, part, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return write_file_atomic(path, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace kavelon_base
