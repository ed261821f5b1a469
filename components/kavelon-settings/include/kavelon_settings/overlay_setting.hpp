#pragma once
// The composition overlay, stored under "overlay" as a "key=value" text
// without a version.

#include <expected>
#include <string>
#include <string_view>

#include "kavelon_domain/overlay.hpp"

namespace kavelon_settings {

struct OverlaySetting {
    using Value = kavelon_domain::OverlaySettings;
    static constexpr std::string_view key = "overlay";
    static Value default_value() { return {}; }
    static std::expected<Value, std::string> decode(std::string_view text);
    // The opacity is written with four decimals, so it reads back rounded
    // to them.
    static std::string encode(const Value& overlay);
};

}  // namespace kavelon_settings
