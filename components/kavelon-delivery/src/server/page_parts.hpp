#pragma once
// The fixed parts of the transfer page: its style and the script that
// saves files, which reads its texts from `T` and its token from `TOKEN`.

#include <string_view>

namespace kavelon_delivery::server::pages::parts {

extern const std::string_view kStyle;
extern const std::string_view kScript;

}  // namespace kavelon_delivery::server::pages::parts
