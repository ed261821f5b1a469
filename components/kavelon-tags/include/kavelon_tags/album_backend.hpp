#pragma once
// Albums on the user's Disk: a new folder that receives server-side copies
// of chosen frames while the frames stay where they are. Called from a
// worker thread; errors are display texts.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/remote.hpp"

namespace kavelon_tags {

using kavelon_domain::AlbumName;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceVersion;

// One frame to copy: its Disk path and, when the listing gave one, the
// version of its file.
struct AlbumFrame {
    RemotePath path;
    std::optional<ResourceVersion> version;
    friend bool operator==(const AlbumFrame&, const AlbumFrame&) = default;
};

struct AlbumFailure {
    RemotePath path;
    std::string error;
    friend bool operator==(const AlbumFailure&, const AlbumFailure&) = default;
};

struct AlbumOutcome {
    RemotePath album;
    std::size_t copied = 0;  // frames now in the album, those already there included
    std::vector<AlbumFailure> failures;
    friend bool operator==(const AlbumOutcome&, const AlbumOutcome&) = default;
};

class AlbumBackend {
public:
    virtual ~AlbumBackend() = default;
    // Makes the folder `name` inside `folder` (an existing one is used) and
    // copies the frames into it; an error when nothing could be started.
    virtual std::expected<AlbumOutcome, std::string> create_album(const AlbumName& name,
                                                                  const RemotePath& folder,
                                                                  std::span<const AlbumFrame> frames) = 0;
};

// Albums made through the Disk source. A name already in the album holds
// that frame only when its size and MD5 are the frame's own; any other file
// of that name is left alone and the frame reported as not copied, so two
// frames with one name never lose one silently.
class DesktopAlbum final : public AlbumBackend {
public:
    explicit DesktopAlbum(std::shared_ptr<kavelon_domain::DiskSourceBackend> disk) : disk_(std::move(disk)) {}

    std::expected<AlbumOutcome, std::string> create_album(const AlbumName& name, const RemotePath& folder,
                                                          std::span<const AlbumFrame> frames) override;

private:
    std::shared_ptr<kavelon_domain::DiskSourceBackend> disk_;
};

}  // namespace kavelon_tags
