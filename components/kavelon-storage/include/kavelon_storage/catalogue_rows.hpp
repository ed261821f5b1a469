#pragma once
// Plain values read from and written to the catalogue's tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"

namespace kavelon_storage {

// The whole tag catalogue as stored.
struct TagSnapshot {
    // By sort_order, then normalised name (byte order).
    std::vector<kavelon_domain::Tag> tags;
    // By photo id, then tag id (byte order).
    std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::TagId>> assignments;
    // The largest n among stored ids of the form "tag-n" (0 when none), read
    // from the id column alone, so also rows that fail to decode count.
    std::uint64_t highest_tag_number = 0;

    friend bool operator==(const TagSnapshot&, const TagSnapshot&) = default;
};

// One delivery session as the history keeps it; the store never looks
// inside `status` or `items_json`.
struct DeliveryQueueRecord {
    std::string session_key;
    std::string fingerprint;
    std::int64_t created_at = 0;
    std::uint64_t ttl_seconds = 0;  // at most INT64_MAX can be stored
    std::string status;
    std::string items_json;

    friend bool operator==(const DeliveryQueueRecord&, const DeliveryQueueRecord&) = default;
};

// The number n of an id "tag-n" (digits, optional leading '+', fits 64
// bits); nothing for any other id.
std::optional<std::uint64_t> tag_id_number(std::string_view id);

}  // namespace kavelon_storage
