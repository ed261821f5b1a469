/*
 * Stores header fields in order and finds them by name without regard to ASCII case.
 */
#include "kavelon_delivery/server/http.hpp"

#include "kavelon_base/ascii.hpp"

namespace kavelon_delivery::server {

// Overwrites the first match, keeping its place and spelling, and erases later duplicates; without
// a match it appends.
void Headers::set(std::string_view name, std::string value) {
    bool placed = false;
    for (auto it = fields_.begin(); it != fields_.end();) {
        if (!kavelon_base::ascii_iequals(it->first, name)) {
            ++it;
        } else if (!placed) {
            it->second = std::move(value);
            placed = true;
            ++it;
        } else {
            it = fields_.erase(it);
        }
    }
    if (!placed) fields_.emplace_back(std::string(name), std::move(value));
}

// The first match wins. The view points into the stored field, so changing the headers can
// invalidate it.
std::optional<std::string_view> Headers::get(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
        if (kavelon_base::ascii_iequals(n, name)) return v;
    }
    return std::nullopt;
}

bool is_visible_ascii(std::string_view value) {
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
    }
    return true;
}

}  // namespace kavelon_delivery::server
