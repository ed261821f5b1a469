#pragma once
// The routing window's export summary, made again on every change from
// what was worked out before: which gallery item each chosen frame is, and
// each item's tags and recipe. A change of the selection looks up only the
// frames that changed, a change of the catalogue or of the recipes reads
// every chosen frame's tags or markers again, and a change of the layout or
// of the volumes reads neither. UI thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_export/plan.hpp"

namespace kavelon_export {

namespace placement {
class ItemSlots;
class TagPicks;
}  // namespace placement

class ExportPlanner {
public:
    // What a frame's tags and recipe are read from, besides the source.
    struct Revisions {
        std::uint64_t tags = 0;     // of the tag catalogue
        std::uint64_t recipes = 0;  // of the stored recipes and their markers
        friend bool operator==(const Revisions&, const Revisions&) = default;
    };

    ExportPlanner();
    ~ExportPlanner();
    ExportPlanner(ExportPlanner&&) noexcept;
    ExportPlanner& operator=(ExportPlanner&&) noexcept;

    // As summarise_export. A gallery whose items were reallocated, changed
    // in number or moved within is taken as another gallery.
    [[nodiscard]] std::expected<ExportSummary, std::string> summarise(const ExportSource& source,
                                                                      std::span<const PhotoId> ids,
                                                                      ExportMode mode, Revisions revisions);

private:
    struct ItemFacts {
        std::uint32_t tags_round = 0;  // 0: never read
        std::uint32_t picks = 0;
        std::uint32_t recipes_round = 0;
        bool edited = false;
    };
    struct TagsKey {
        const void* catalog = nullptr;
        std::uint64_t revision = 0;
        kavelon_settings::TagRule rule{};
        friend bool operator==(const TagsKey&, const TagsKey&) = default;
    };

    void renew(const ExportSource& source, Revisions revisions);
    void forget_items();
    void resolve(std::span<const PhotoId> ids, bool may_rebuild = true);
    const ItemFacts& facts_of(const ExportSource& source, std::uint32_t item);

    const std::vector<kavelon_gallery::GalleryItem>* items_ = nullptr;
    const void* item_data_ = nullptr;
    std::size_t item_count_ = 0;
    std::unique_ptr<placement::ItemSlots> slots_;
    std::vector<std::uint32_t> resolved_;  // per chosen frame: its item, or UNKNOWN
    std::vector<ItemFacts> facts_;         // per item
    std::unique_ptr<placement::TagPicks> picks_;
    std::optional<TagsKey> tags_key_;
    std::optional<std::uint64_t> recipes_revision_;
    std::uint32_t tags_round_ = 0;
    std::uint32_t recipes_round_ = 0;
};

}  // namespace kavelon_export
