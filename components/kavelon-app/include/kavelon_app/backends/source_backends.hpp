#pragma once
// Remote photo sources the desktop program implements over its network
// clients. Every call blocks and is made from a background thread; an
// implementation accepts concurrent calls.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_domain/share_link.hpp"

namespace kavelon_app {

// A failed read behind a public link. The flags let the window say why in
// its own words; the message is shown otherwise.
struct ShareAccessError {
    std::string message;
    bool missing = false;    // the folder, album or file is not there
    bool throttled = false;  // the service is limiting requests
    friend bool operator==(const ShareAccessError&, const ShareAccessError&) = default;
};

// Galleries behind public Disk links: read-only, without signing in.
class ShareSourceBackend {
public:
    virtual ~ShareSourceBackend() = default;

    // One page of the folder at `path` inside the link, entries unfiltered.
    virtual std::expected<kavelon_domain::RemotePage, ShareAccessError> list_folder(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path,
        kavelon_domain::PageRequest request) = 0;
    // The whole file.
    virtual std::expected<kavelon_domain::SourceBytes, ShareAccessError> read_file(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) = 0;
    // The link's own preview of the file; none when it offers none.
    virtual std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> read_preview(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) = 0;
};

}  // namespace kavelon_app
