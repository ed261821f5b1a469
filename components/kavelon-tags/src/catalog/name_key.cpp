/*
 * Lowers letter case for name lookup and search, so "Sea" and "SEA" share one key and the filter "
 * SEA " finds "Seaside".
 */
#include "kavelon_tags/name_key.hpp"

#include "kavelon_base/unicode.hpp"

namespace kavelon_tags {

std::string name_key(std::string_view name) { return kavelon_base::to_lower(name); }

bool name_matches(std::string_view name, std::string_view filter) {
    const std::string_view trimmed = kavelon_base::trim_white_space(filter);
    if (trimmed.empty()) return true;
    return name_key(name).find(name_key(trimmed)) != std::string::npos;
}

}  // namespace kavelon_tags
