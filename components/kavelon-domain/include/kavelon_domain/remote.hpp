#pragma once
// Values of the remote photo store: validated Disk paths and folder names,
// listed resources with their versions, and listing pages.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/domain_error.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {

// An absolute Disk path: begins with "/", no empty, "." or ".." segment, no
// trailing "/"; the root is "/".
class RemotePath {
public:
    static RemotePath root() { return RemotePath("/"); }
    static std::expected<RemotePath, DomainError> parse(std::string_view text);
    // Reads "yadisk://" followed by a path; nothing for anything else.
    static std::optional<RemotePath> from_uri_path(std::string_view media_path);

    // "yadisk://" and the path without its leading "/".
    std::string as_uri_path() const;
    // Nothing for the root.
    std::optional<RemotePath> parent() const;

    bool is_root() const { return text_ == "/"; }
    const std::string& text() const { return text_; }

    friend bool operator==(const RemotePath&, const RemotePath&) = default;
    friend std::strong_ordering operator<=>(const RemotePath& a, const RemotePath& b) {
        return a.text_.compare(b.text_) <=> 0;
    }

private:
    explicit RemotePath(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// A validated name of a folder to create: trimmed, not empty, not "." or
// "..", without separators or control characters.
class AlbumName {
public:
    static std::expected<AlbumName, DomainError> parse(std::string_view text);
    const std::string& text() const { return text_; }
    friend bool operator==(const AlbumName&, const AlbumName&) = default;

private:
    explicit AlbumName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

enum class ResourceKind : std::uint8_t { File, Dir };

// The version of a remote file. Its revision key holds no path, so a file
// moved with unchanged content keeps it.
struct ResourceVersion {
    std::optional<Timestamp> modified;
    std::uint64_t size = 0;
    std::optional<std::string> md5;

    // "<modified seconds>|<size>|<md5>", absent parts empty.
    std::string revision_key() const;

    friend bool operator==(const ResourceVersion&, const ResourceVersion&) = default;
};

struct RemoteEntry {
    RemotePath path = RemotePath::root();
    std::string name;
    ResourceKind kind = ResourceKind::File;
    std::optional<std::string> mime_type;
    std::uint64_t size = 0;
    std::optional<Timestamp> created;
    std::optional<Timestamp> modified;
    std::optional<std::string> md5;

    // A file whose extension is jpg, jpeg, png or webp in any ASCII case.
    bool is_photo() const;
    ResourceVersion version() const { return ResourceVersion{modified, size, md5}; }

    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

inline constexpr std::uint64_t kRemotePageLimit = 1000;

struct PageRequest {
    std::uint64_t offset = 0;
    std::uint64_t limit = kRemotePageLimit;
    friend bool operator==(const PageRequest&, const PageRequest&) = default;
};

struct RemotePage {
    std::optional<std::uint64_t> total;
    std::vector<RemoteEntry> items;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;

    // The request for the following page; nothing when this is the last.
    std::optional<PageRequest> next_request() const;
};

struct TrashedResource {
    RemotePath path = RemotePath::root();
    std::optional<RemotePath> origin_path;
    std::string name;
    std::optional<Timestamp> deleted;
    ResourceKind kind = ResourceKind::File;
    std::uint64_t size = 0;
    friend bool operator==(const TrashedResource&, const TrashedResource&) = default;
};

enum class UploadMethod : std::uint8_t { Put, Post };

struct UploadTarget {
    std::string href;
    UploadMethod method = UploadMethod::Put;
    friend bool operator==(const UploadTarget&, const UploadTarget&) = default;
};

}  // namespace kavelon_domain
