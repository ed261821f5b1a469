#pragma once
// How golden selections are formed and ordered, stored under "golden_mode"
// and "golden_order".

#include <expected>
#include <string>
#include <string_view>

#include "kavelon_domain/golden.hpp"

namespace kavelon_settings {

// "version=1;mode=strict" or "version=1;mode=complete".
struct GoldenModeSetting {
    using Value = kavelon_domain::GoldenMode;
    static constexpr std::string_view key = "golden_mode";
    static Value default_value() { return kavelon_domain::GoldenMode::Complete; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& mode);
};

// "version=1;order=cold" or "version=1;order=hot".
struct GoldenOrderSetting {
    using Value = kavelon_domain::GoldenOrder;
    static constexpr std::string_view key = "golden_order";
    static Value default_value() { return kavelon_domain::GoldenOrder::HottestFirst; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& order);
};

}  // namespace kavelon_settings
