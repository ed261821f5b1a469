#pragma once
// The one name key of tags: the full default lower-case mapping of the whole
// text (the same in every locale, and not case folding), compared byte by
// byte. Name uniqueness, name order, the lookup of a typed name, the stored
// normalised column, the tree keys and the name filter all use it, so two
// of them can never disagree about whether two names are the same.

#include <string>
#include <string_view>

namespace kavelon_tags {

[[nodiscard]] std::string name_key(std::string_view name);

// The name filter of tag lists: `filter` trimmed of white space; an empty
// filter keeps every name, otherwise the name's key must contain the
// filter's key anywhere (also across "/").
[[nodiscard]] bool name_matches(std::string_view name, std::string_view filter);

}  // namespace kavelon_tags
