/*
 * Records a file's identity and later tells whether it is still the same file. capture() resolves
 * the path and stores size, modification time, device and inode, plus a content fingerprint when
 * one can be computed. verify() reads the same facts again and returns the first mismatch in a
 * fixed order. Both use content_fingerprint, which hashes the length and then either the whole
 * file or its two ends.
 */
#include "kavelon_local/snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <xxhash.h>

namespace kavelon_local {

namespace {

// The limit is twice the edge size, so in a larger file the two edges never overlap.
constexpr std::size_t kWholeFileLimit = 32 * 1024;
constexpr std::size_t kEdgeBytes = 16 * 1024;

// Owns the hash state and frees it once, so it must not be copied. Creation can fail and leave a
// null pointer, which content_fingerprint checks before feeding it.
struct HashState {
    XXH3_state_t* state = XXH3_createState();
    ~HashState() { XXH3_freeState(state); }
    void feed(const std::uint8_t* data, std::size_t size) { XXH3_64bits_update(state, data, size); }
    std::uint64_t digest() const { return XXH3_64bits_digest(state); }
};

// Must be called straight after the failing call, before another call changes errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Exactly `length` bytes at `offset`; a short file is an unexpected end.
std::expected<void, std::error_code> read_exact(int fd, std::uint8_t* out, std::size_t length, off_t offset) {
    std::size_t done = 0;
    while (done < length) {
        // A read may return fewer bytes than asked: after 4096 of 16384, the next round asks for
        // 12288 at an offset 4096 further on. An interrupted read is repeated.
        const ssize_t n = ::pread(fd, out + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) return std::unexpected(make_error_code(LocalIoError::UnexpectedEof));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::optional<FileTime> modification_time(const struct stat& st) {
    // Out-of-range nanoseconds give no time; seconds before 1970 are kept as they are.
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
    return FileTime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

namespace snapshot {

std::expected<std::uint64_t, std::error_code> content_fingerprint(const std::filesystem::path& path) {
    // Without O_NONBLOCK a FIFO with no writer would hold the open forever;
    // the type is then judged on what was opened, not on the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(last_error());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(make_error_code(LocalIoError::NotARegularFile));
    const auto length = static_cast<std::uint64_t>(st.st_size);

    HashState state;
    if (state.state == nullptr || XXH3_64bits_reset(state.state) != XXH_OK) {
        return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    std::array<std::uint8_t, 8> length_bytes{};
    // The length goes in first, lowest byte first on every machine, so files with equal edges but
    // different lengths feed different input. A length of 300 starts with bytes 2C 01.
    for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    state.feed(length_bytes.data(), length_bytes.size());

    std::array<std::uint8_t, kWholeFileLimit> buffer;
    // Up to and including 32768 bytes, everything is hashed.
    if (length <= kWholeFileLimit) {
        // Read to the end as it is now; a file that changed length since its
        // status was read hashes what is there.
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_error());
            }
            if (n == 0) break;
            state.feed(buffer.data(), static_cast<std::size_t>(n));
        }
        return state.digest();
    }
    if (auto ok = read_exact(fd, buffer.data(), kEdgeBytes, 0); !ok) return std::unexpected(ok.error());
    state.feed(buffer.data(), kEdgeBytes);
    // For a file of 40000 bytes the hash covers bytes 0 to 16383 and 23616 to 39999; the 7232
    // between them are not read. A file cut short meanwhile fails with an unexpected end.
    if (auto ok = read_exact(fd, buffer.data(), kEdgeBytes, static_cast<off_t>(length - kEdgeBytes)); !ok) {
        return std::unexpected(ok.error());
    }
    state.feed(buffer.data(), kEdgeBytes);
    return state.digest();
}

}  // namespace snapshot

std::expected<LocalFileSnapshot, LocalSourceError> LocalFileSnapshot::capture(const std::filesystem::path& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(LocalSourceError::io(LocalSourceError::Kind::Canonicalize, path, ec));
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) {
        return std::unexpected(LocalSourceError::io(LocalSourceError::Kind::ReadMetadata, canonical, last_error()));
    }
    LocalFileSnapshot snapshot;
    snapshot.path = canonical;
    snapshot.size = static_cast<std::uint64_t>(st.st_size);
    snapshot.modified = modification_time(st);
    snapshot.file_id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // A failed fingerprint does not fail the capture: it stays unset, and verify() then skips the
    // content comparison.
    if (const auto fingerprint = snapshot::content_fingerprint(canonical)) snapshot.content_fingerprint = *fingerprint;
    return snapshot;
}

std::expected<void, SnapshotMismatch> LocalFileSnapshot::verify() const {
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(SnapshotMismatch::Unreadable);
    // The stored path was canonical, so a different result means that some component now leads
    // elsewhere, for instance through a new link.
    if (canonical != path) return std::unexpected(SnapshotMismatch::PathChanged);
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) return std::unexpected(SnapshotMismatch::Unreadable);
    if (!S_ISREG(st.st_mode)) return std::unexpected(SnapshotMismatch::NotARegularFile);
    if (static_cast<std::uint64_t>(st.st_size) != size) return std::unexpected(SnapshotMismatch::SizeChanged);
    // Content is compared before the modification time, so a rewrite of equal size reports
    // ContentChanged when the fingerprint differs, and ModifiedChanged when only the time does.
    if (content_fingerprint) {
        const auto current = snapshot::content_fingerprint(canonical);
        if (!current) return std::unexpected(SnapshotMismatch::Unreadable);
        if (*current != *content_fingerprint) return std::unexpected(SnapshotMismatch::ContentChanged);
    }
    if (modification_time(st) != modified) return std::unexpected(SnapshotMismatch::ModifiedChanged);
    // This catches a replacement that has the same size, fingerprint and time but is another file
    // on disk.
    if (file_id && (file_id->device != static_cast<std::uint64_t>(st.st_dev) ||
                    file_id->inode != static_cast<std::uint64_t>(st.st_ino))) {
        return std::unexpected(SnapshotMismatch::FileIdChanged);
    }
    return {};
}

}  // namespace kavelon_local
