#pragma once
// A Disk-like photo source as the loaders see it: the user's Yandex Disk or
// a public link. Every call blocks and is made from a background thread;
// every failure is a text meant for the user. Implementations accept
// concurrent calls.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/remote.hpp"

namespace kavelon_domain {

using SourceBytes = std::vector<std::uint8_t>;

enum class Presence : std::uint8_t { Exists, Gone, CannotTell };

class DiskSourceBackend {
public:
    virtual ~DiskSourceBackend() = default;

    // One page of a folder: subfolders and files.
    virtual std::expected<RemotePage, std::string> list_folder(const RemotePath& folder, std::uint64_t offset,
                                                               std::uint64_t limit) = 0;
    // Whether a file is there now. A source that cannot know (a public
    // link) answers CannotTell; a failed request is an error text.
    virtual std::expected<Presence, std::string> file_exists(const RemotePath& file);
    // An existing folder counts as made.
    virtual std::expected<void, std::string> create_folder(const RemotePath& folder);
    // A server-side copy to `target`; never overwrites: a taken name is an
    // error.
    virtual std::expected<void, std::string> copy_file(const RemotePath& file, const RemotePath& target);
    // The whole file.
    virtual std::expected<SourceBytes, std::string> read_file(const RemotePath& file) = 0;
    // A preview made by the server; none when the source has no such thing.
    virtual std::expected<std::optional<SourceBytes>, std::string> read_preview(const RemotePath& file) = 0;
    // One page of every image of the account.
    virtual std::expected<RemotePage, std::string> list_stream(std::uint64_t offset, std::uint64_t limit) = 0;
    // Whether `list_stream` serves anything; asked before the stream is
    // offered or opened. Answers at once, from any thread.
    virtual bool supports_stream() const { return false; }

    // The trash of the signed-in user's Disk. A source without one (a public
    // link) answers false, and its trash calls fail.
    virtual bool supports_trash() const { return false; }
    // One page of the trash, in the server's order.
    virtual std::expected<std::vector<TrashedResource>, std::string> list_trash(std::uint64_t offset,
                                                                                std::uint64_t limit);
    // Puts a trashed item (its path inside the trash) back where it was;
    // never overwrites: a name taken there is an error.
    virtual std::expected<void, std::string> restore_from_trash(const RemotePath& trashed);
    // The version of a file as the server has it now; none when the file is
    // not there.
    virtual std::expected<std::optional<ResourceVersion>, std::string> current_version(const RemotePath& file);
    // Moves the files to the trash, never deleting them outright, and waits
    // until the server has done it.
    virtual std::expected<void, std::string> move_to_trash(std::span<const RemotePath> files);
};

namespace disk {

using PageReader = std::function<std::expected<RemotePage, std::string>(DiskSourceBackend&, PageRequest)>;

// Pages of one folder, respectively of the photo stream.
PageReader list_all(RemotePath folder);
PageReader stream_all();

struct CollectedEntries {
    std::vector<RemoteEntry> entries;
    // The page limit ended the listing while the source had more.
    bool truncated = false;
};

// Reads pages of up to kRemotePageLimit from offset 0 until a page is empty,
// reaches its known total, comes back short without a total, or `page_limit`
// pages were read. `stop` is asked before each page (true: nothing is
// returned); `progress` hears the number of entries kept after each page.
// The first error text ends the listing.
std::expected<std::optional<CollectedEntries>, std::string> collect_pages(
    DiskSourceBackend& backend, const PageReader& read_page, bool photos_only, std::size_t page_limit,
    const std::function<void(std::size_t kept)>& progress, const std::function<bool()>& stop);

}  // namespace disk

}  // namespace kavelon_domain
