#include "kavelon_tags/trash_panel.hpp"

namespace kavelon_tags {

std::expected<TrashListing, std::string> list_whole_trash(kavelon_domain::DiskSourceBackend& backend) {
    TrashListing listing;
    for (std::size_t page = 0; page < MAX_TRASH_PAGES; ++page) {
        auto items = backend.list_trash(page * TRASH_PAGE_SIZE, TRASH_PAGE_SIZE);
        if (!items) return std::unexpected(std::move(items.error()));
        const bool full = items->size() >= TRASH_PAGE_SIZE;
        listing.items.insert(listing.items.end(), std::make_move_iterator(items->begin()),
                             std::make_move_iterator(items->end()));
        if (!full) return listing;
    }
    // Whether anything lies beyond the limit takes one more item to know;
    // when even that fails, more is the likelier answer.
    const auto beyond = backend.list_trash(MAX_TRASH_PAGES * TRASH_PAGE_SIZE, 1);
    listing.more = !beyond || !beyond->empty();
    return listing;
}

}  // namespace kavelon_tags
