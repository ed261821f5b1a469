#pragma once
// application/x-www-form-urlencoded bodies and queries.

#include <string>
#include <string_view>

namespace kavelon_auth::detail {

// Appends "name=value", preceded by "&" unless `out` is empty. Letters,
// digits and "*-._" stay; space becomes "+"; every other byte "%XX".
void append_form_pair(std::string& out, std::string_view name, std::string_view value);

}  // namespace kavelon_auth::detail
