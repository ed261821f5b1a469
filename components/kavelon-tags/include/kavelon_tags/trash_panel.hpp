#pragma once
// The Disk trash as the window shows it: a listing read in pages on a
// worker, and one item at a time put back where it was. Nothing here ever
// deletes or overwrites. One worker at a time; the UI polls its single
// message once per frame.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_tags/background.hpp"

namespace kavelon_tags {

using kavelon_domain::RemotePath;
using kavelon_domain::TrashedResource;

inline constexpr std::uint64_t TRASH_PAGE_SIZE = 100;
inline constexpr std::size_t MAX_TRASH_PAGES = 40;

struct TrashListing {
    std::vector<TrashedResource> items;  // in the server's order
    // The page limit ended the listing while the trash held more.
    bool more = false;
    friend bool operator==(const TrashListing&, const TrashListing&) = default;
};

// Reads the whole trash, at most MAX_TRASH_PAGES pages of TRASH_PAGE_SIZE;
// the first failed page fails it all. Blocks: worker threads only.
std::expected<TrashListing, std::string> list_whole_trash(kavelon_domain::DiskSourceBackend& backend);

struct TrashListed {
    std::expected<TrashListing, std::string> result;
};

struct TrashRestored {
    RemotePath path;  // inside the trash
    std::string name;
    std::optional<RemotePath> origin;
    std::expected<void, std::string> result;
};

using TrashEvent = std::variant<TrashListed, TrashRestored>;

struct TrashPanel {
    std::vector<TrashedResource> items;  // of the last listing that succeeded
    bool more = false;                   // that listing stopped at its page limit
    std::optional<std::string> error;    // of the last listing that failed
    std::optional<RemotePath> restoring;
    bool open = false;
    bool loading = false;
    Spawn spawn;  // how workers start; empty: a detached thread

    [[nodiscard]] bool busy() const { return worker_.has_value(); }

    // Drops any running worker's answer and starts a listing.
    void begin_load(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend, Repaint repaint);
    // Ignored while a worker runs.
    void begin_restore(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend, const TrashedResource& item,
                       Repaint repaint);
    // Once per frame; never blocks. Applies the worker's answer to the
    // panel and gives it to the caller.
    std::optional<TrashEvent> poll();

private:
    std::optional<kavelon_base::Receiver<TrashEvent>> worker_;
};

}  // namespace kavelon_tags
