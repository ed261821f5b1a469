#pragma once
// The routing window's export preview, planned again only when what it
// depends on changed: planning reads every frame's recipe and file version.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_app {

struct RoutingPreviewKey {
    std::vector<kavelon_domain::PhotoId> ids;
    kavelon_settings::ExportLayoutSetting layout;
    const void* items = nullptr;  // the gallery's item storage: a new scan moves it
    std::size_t item_count = 0;
    std::uint64_t recipes = 0;  // revision of the stored edits
    std::uint64_t tags = 0;     // revision of the tag catalogue
    friend bool operator==(const RoutingPreviewKey&, const RoutingPreviewKey&) = default;
};

struct RoutingPreview {
    std::optional<RoutingPreviewKey> key;
    std::expected<kavelon_export::ExportPreview, std::string> result;
    std::uint64_t plans = 0;  // how often it was planned
};

}  // namespace kavelon_app
