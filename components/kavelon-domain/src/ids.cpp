/*
 * Converts a list of photo ids to a JSON array of strings and back, keeping order and duplicates.
 */
#include "kavelon_domain/ids.hpp"

#include "kavelon_domain/json_text.hpp"

namespace kavelon_domain {

std::string photo_ids_to_json(std::span<const PhotoId> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_json_string(out, ids[i].view());
    }
    out.push_back(']');
    return out;
}

std::expected<std::vector<PhotoId>, kavelon_base::JsonError> photo_ids_from_json(std::string_view text) {
    kavelon_base::JsonReader reader(text);
    std::vector<PhotoId> ids;
    if (reader.begin_array("a sequence")) {
        std::string item;
        while (reader.next_element()) {
            if (!reader.read_string(item)) break;
            ids.emplace_back(std::move(item));
        }
    }
    // finish() runs only if the array was read without error, and can itself fail, hence the
    // second check. Ids read before a failure are dropped.
    if (reader.ok()) reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return ids;
}

}  // namespace kavelon_domain
