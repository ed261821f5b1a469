/*
 * Stores the routing folders and the active one as a JSON tuple such as [["A","B"],1], where the
 * second part is a zero-based index into the first or null. Text of any other shape decodes to an
 * empty setup instead of an error.
 */
#include "kavelon_settings/routing_folders.hpp"

#include "kavelon_domain/json_text.hpp"
#include "kavelon_settings/single_values.hpp"
#include "lists/json_lists.hpp"

namespace kavelon_settings {

namespace {

bool read_folders(kavelon_base::JsonReader& reader, std::vector<std::string>& folders) {
    if (!reader.begin_array("a sequence")) return false;
    std::string folder;
    while (reader.next_element()) {
        if (!reader.read_string(folder)) return false;
        folders.push_back(strip_verbatim_prefix(folder));
    }
    return reader.ok();
}

bool read_active(kavelon_base::JsonReader& reader, std::optional<std::uint64_t>& active) {
    // Null is a valid reading and leaves `active` empty; false is returned just for a fault.
    if (reader.take_null()) return true;
    std::uint64_t index = 0;
    if (!reader.read_u64(index, "usize")) return false;
    active = index;
    return true;
}

}  // namespace

std::expected<RoutingFolders, std::string> RoutingFoldersSetting::decode(std::string_view text) {
    kavelon_base::JsonReader reader(text);
    RoutingFolders routing;
    std::optional<std::uint64_t> active;
    const bool read = json_lists::read_tuple(reader, 2, [&](std::size_t i) {
        return i == 0 ? read_folders(reader, routing.folders) : read_active(reader, active);
    });
    if (!read || !reader.finish()) return RoutingFolders{};
    // Checked once the whole tuple is read, when the number of folders is known. An index past the
    // end, such as 2 with two folders, is dropped while the folders are kept.
    if (active && *active < routing.folders.size()) routing.active = static_cast<std::size_t>(*active);
    return routing;
}

std::string RoutingFoldersSetting::encode(const RoutingFolders& routing) {
    std::string out = "[";
    json_lists::append_strings(out, routing.folders);
    out += ',';
    if (routing.active) {
        kavelon_domain::append_json_uint(out, *routing.active);
    } else {
        // The null has to be written, because decode accepts exactly two elements.
        out += "null";
    }
    out += ']';
    return out;
}

}  // namespace kavelon_settings
