#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "kavelon_image/metadata.hpp"
#include "decode/jpeg_header.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/exif_tags.hpp"

namespace kavelon_image {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<int, std::error_code> open_read_only(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    return fd;
}

// Reads at an offset until `length` bytes or the end of the file.
std::expected<std::size_t, std::error_code> read_at(int fd, std::uint64_t offset, std::uint8_t* out,
                                                     std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A file read piece by piece, so that a container's structure can be walked
// without reading its pixel data. Reads inside the already read head are
// served from memory.
class FileSource final : public exif_container::ByteSource {
public:
    FileSource(int fd, std::uint64_t size, std::span<const std::uint8_t> head)
        : fd_(fd), size_(size), head_(head) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const override {
        if (offset > size_ || length > size_ - offset) return false;
        if (offset <= head_.size() && length <= head_.size() - offset) {
            std::memcpy(out, head_.data() + offset, length);
            return true;
        }
        const auto got = read_at(fd_, offset, out, length);
        return got && *got == length;
    }

private:
    int fd_;
    std::uint64_t size_;
    std::span<const std::uint8_t> head_;
};

// Whether a JPEG's head holds every byte its metadata readers look at:
// the markers up to the first EXIF segment and the frame header, or up to
// the scan when either is missing. `needed` names the bytes to read next;
// a marker structure that does not hold gives neither.
struct JpegWalk {
    bool complete = false;
    std::uint64_t needed = 0;
};

JpegWalk walk_jpeg(std::span<const std::uint8_t> b) {
    const auto be16 = [&](std::uint64_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); };
    std::uint64_t pos = 2;
    bool exif = false, frame = false;
    while (true) {
        if (pos + 4 > b.size()) return {false, pos + 4};
        if (b[pos] != 0xFF) return {};
        // Fill bytes may pad a marker.
        while (b[pos] == 0xFF) {
            if (++pos + 3 > b.size()) return {false, pos + 3};
        }
        const std::uint8_t marker = b[pos++];
        if (marker == 0xD9 || marker == 0xDA) return {true, 0};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const std::uint16_t length = be16(pos);
        if (length < 2) return {};
        if (marker == 0xE1 && !exif && length >= 8) {
            if (pos + 8 > b.size()) return {false, pos + 8};
            if (std::memcmp(b.data() + pos + 2, "Exif\0\0", 6) == 0) {
                if (pos + length > b.size()) return {false, pos + length};
                exif = true;
            }
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && !frame) {
            if (pos + 7 > b.size()) return {false, pos + 7};
            frame = true;
        }
        if (exif && frame) return {true, 0};
        pos += length;
    }
}

// The first `limit` bytes of the open file into `buffer`, sized to the file
// where its status tells it; a file that grew since is read on to the limit.
std::expected<std::size_t, std::error_code> read_prefix(int fd, std::size_t limit, std::vector<std::uint8_t>& buffer) {
    struct stat st {};
    std::size_t want = limit;
    // Size the read to the file where the status tells it, so small files
    // cost no more than their length.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < limit) {
        want = static_cast<std::size_t>(st.st_size);
    }
    if (buffer.size() < want) buffer.resize(want);
    auto got = read_at(fd, 0, buffer.data(), want);
    if (!got) return std::unexpected(got.error());
    std::size_t total = *got;
    if (total == want && want < limit) {
        std::uint8_t probe;
        auto more = read_at(fd, total, &probe, 1);
        if (!more) return std::unexpected(more.error());
        if (*more == 1) {
            if (buffer.size() < limit) buffer.resize(limit);
            buffer[total] = probe;
            auto rest = read_at(fd, total + 1, buffer.data() + total + 1, limit - total - 1);
            if (!rest) return std::unexpected(rest.error());
            total += 1 + *rest;
        }
    }
    return total;
}

// First read of a head: an EXIF segment holds at most 64 KiB, so most
// heads are in hand after one read, which on a cold disk is one wait.
constexpr std::size_t kFirstHeadRead = 64 * 1024;
// Each further read takes this much beyond what the walk needs next.
constexpr std::size_t kHeadSlack = 4 * 1024;

// A JPEG's head read segment by segment; none when the file is no JPEG or
// its markers do not lead to the scan within the file.
std::expected<std::optional<std::size_t>, std::error_code> read_jpeg_head(int fd, std::vector<std::uint8_t>& buffer) {
    std::size_t have = 0;
    std::uint64_t want = kFirstHeadRead;
    while (true) {
        if (want > metadata::kPrefixBytes) return std::nullopt;
        if (buffer.size() < want) buffer.resize(static_cast<std::size_t>(want));
        auto got = read_at(fd, have, buffer.data() + have, static_cast<std::size_t>(want) - have);
        if (!got) return std::unexpected(got.error());
        have += *got;
        const std::span<const std::uint8_t> head(buffer.data(), have);
        if (have < 2 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
        const JpegWalk walk = walk_jpeg(head);
        if (walk.complete) return have;
        // The walk stopped at bytes not read yet: past the end of the file,
        // or a marker structure that does not hold.
        if (walk.needed <= have || have < want) return std::nullopt;
        want = walk.needed + kHeadSlack;
    }
}

}  // namespace

namespace metadata {

std::expected<MetadataHead, std::error_code> read_metadata_head_into(const std::filesystem::path& path,
                                                                    std::vector<std::uint8_t>& buffer) {
    const auto opened = open_read_only(path);
    if (!opened) return std::unexpected(opened.error());
    const Fd fd(*opened);
    auto jpeg = read_jpeg_head(fd.get(), buffer);
    if (!jpeg) return std::unexpected(jpeg.error());
    if (*jpeg) return MetadataHead{**jpeg, true};
    auto got = read_prefix(fd.get(), kPrefixBytes, buffer);
    if (!got) return std::unexpected(got.error());
    return MetadataHead{*got, false};
}

std::expected<std::size_t, std::error_code> read_file_head_into(const std::filesystem::path& path,
                                                                std::size_t limit,
                                                                std::vector<std::uint8_t>& buffer) {
    const auto opened = open_read_only(path);
    if (!opened) return std::unexpected(opened.error());
    const Fd fd(*opened);
    return read_prefix(fd.get(), limit, buffer);
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file_head(const std::filesystem::path& path,
                                                                         std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    const auto got = read_file_head_into(path, limit, bytes);
    if (!got) return std::unexpected(got.error());
    bytes.resize(*got);
    return bytes;
}

std::vector<std::uint8_t>& thread_prefix_buffer() {
    thread_local std::vector<std::uint8_t> buffer;
    return buffer;
}

}  // namespace metadata

namespace exif {

std::optional<Dimensions> dimensions_from_path(const std::filesystem::path& path) {
    const auto opened = open_read_only(path);
    if (!opened) return std::nullopt;
    const Fd fd(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto file_size = static_cast<std::uint64_t>(st.st_size);

    std::vector<std::uint8_t> head;
    const auto jpeg = read_jpeg_head(fd.get(), head);
    if (!jpeg) return std::nullopt;
    if (*jpeg) {
        head.resize(**jpeg);
    } else {
        head.resize(std::min<std::uint64_t>(file_size, metadata::kPrefixBytes));
        const auto got = read_at(fd.get(), 0, head.data(), head.size());
        if (!got) return std::nullopt;
        head.resize(*got);
    }
    const FileSource source(fd.get(), file_size, head);
    auto header = header_size(head);
    // Large application segments (profiles, extended XMP) can push a JPEG's
    // frame header past the prefix: walk on to it segment by segment.
    if (!header && head.size() < file_size && guess_format(head) == ImageFormat::Jpeg) {
        header = detail::jpeg_frame_size([&](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
            return source.read(offset, length, out);
        });
    }
    if (!header) return std::nullopt;

    // The orientation is taken wherever the container keeps its EXIF block,
    // reading only the container's structure and the block itself.
    std::uint32_t code = 1;
    if (const auto range = exif_container::find_exif(source); range && range->length <= metadata::kFallbackBytes) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(range->length));
        if (source.read(range->offset, block.size(), block.data())) {
            if (const auto parsed = parse_block(block)) {
                code = parsed->integer(ExifDirectory::Primary, exif_tags::Orientation).value_or(1);
            }
        }
    }
    if (code >= 5 && code <= 8) return Dimensions{header->height, header->width};
    return Dimensions{header->width, header->height};
}

std::expected<ExifSummary, std::error_code> summary_from_path(const std::filesystem::path& path) {
    auto result = metadata::read_metadata_with_fallback(
        path, [](std::span<const std::uint8_t> bytes) { return summary(bytes); },
        [](const ExifSummary& s) { return s.is_empty(); });
    if (!result) return result;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) result->file_size = static_cast<std::uint64_t>(st.st_size);
    return result;
}

}  // namespace exif

}  // namespace kavelon_image
