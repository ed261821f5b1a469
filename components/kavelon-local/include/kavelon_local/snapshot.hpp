#pragma once
// The identity of a local file taken when its deletion is confirmed, and
// checked again right before it goes to the trash.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "kavelon_local/error.hpp"

namespace kavelon_local {

struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Why a file no longer matches its snapshot, in the order the tests run.
enum class SnapshotMismatch : std::uint8_t {
    Unreadable,
    PathChanged,
    NotARegularFile,
    SizeChanged,
    ContentChanged,
    ModifiedChanged,
    FileIdChanged,
};

struct LocalFileSnapshot {
    std::filesystem::path path;  // canonical at capture
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    std::optional<FileId> file_id;
    std::optional<std::uint64_t> content_fingerprint;  // absent when unreadable at capture

    static std::expected<LocalFileSnapshot, LocalSourceError> capture(const std::filesystem::path& path);

    // Reads the file again; changes nothing.
    std::expected<void, SnapshotMismatch> verify() const;

    friend bool operator==(const LocalFileSnapshot&, const LocalFileSnapshot&) = default;
};

namespace snapshot {

// XXH3-64 of the length (8 bytes, least significant first) and the
// content: all of a file up to 32 KiB, else its first and last 16 KiB.
// Anything but a regular file is an error, found without blocking.
std::expected<std::uint64_t, std::error_code> content_fingerprint(const std::filesystem::path& path);

}  // namespace snapshot

}  // namespace kavelon_local
