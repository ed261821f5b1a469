#pragma once
// application/x-www-form-urlencoded pairs, encoded as the Disk queries are.

#include <string>
#include <string_view>

#include "kavelon_yadisk/api.hpp"

namespace kavelon_auth::detail {

// Appends "name=value", preceded by "&" unless `out` is empty.
inline void append_form_pair(std::string& out, std::string_view name, std::string_view value) {
    if (!out.empty()) out += '&';
    kavelon_yadisk::api::append_form_encoded(out, name);
    out += '=';
    kavelon_yadisk::api::append_form_encoded(out, value);
}

}  // namespace kavelon_auth::detail
