#pragma once
// The routing window's export preview, summed up again only when what it
// depends on changed, and then from what the planner kept of each frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_export/planner.hpp"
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
    kavelon_export::ExportPlanner planner;  // what each frame came to, for the next change
    std::expected<kavelon_export::ExportSummary, std::string> result;
    std::uint64_t plans = 0;  // how often it was planned
};

}  // namespace kavelon_app
