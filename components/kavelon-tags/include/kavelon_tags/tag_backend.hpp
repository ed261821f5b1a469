#pragma once
// Where the tag catalogue is kept between runs. The desktop program
// implements it over the catalogue database; without one, tags live only
// until the program ends. Calls are made on the UI thread and block it for
// one statement or transaction; errors are display texts.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"

namespace kavelon_tags {

struct StoredTags {
    // By export order, then name key.
    std::vector<kavelon_domain::Tag> tags;
    // By photo id, then tag id.
    std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::TagId>> assignments;
    // The largest n of every "tag-n" id the store holds or ever held,
    // deleted ones included; 0 when none.
    std::uint64_t highest_tag_number = 0;

    friend bool operator==(const StoredTags&, const StoredTags&) = default;
};

class TagBackend {
public:
    virtual ~TagBackend() = default;

    // One unreadable row fails the whole load.
    virtual std::expected<StoredTags, std::string> load() = 0;
    // Inserts the tag, or updates the row with its id.
    virtual std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag& tag) = 0;
    // Its assignments go with it. Its id is never issued again, also after
    // a restart.
    virtual std::expected<void, std::string> delete_tag(const kavelon_domain::TagId& id) = 0;
    // Every (photo, tag) pair in one transaction; tags without a row are
    // skipped, stored pairs left alone.
    virtual std::expected<void, std::string> assign(std::span<const kavelon_domain::PhotoId> photos,
                                                    std::span<const kavelon_domain::TagId> tags) = 0;
    virtual std::expected<void, std::string> unassign(std::span<const kavelon_domain::PhotoId> photos,
                                                      std::span<const kavelon_domain::TagId> tags) = 0;
    // As in `StoredTags`, read afresh: a restored backup may hold ids the
    // running catalogue never saw.
    virtual std::expected<std::uint64_t, std::string> highest_tag_number() = 0;
};

}  // namespace kavelon_tags
