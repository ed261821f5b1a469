#pragma once
// Gallery positions by photo id, first match in gallery order, in one flat
// table: planning runs on the UI thread and must not cost a node per item.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelon_gallery/gallery.hpp"

namespace kavelon_export::placement {

class ItemSlots {
public:
    ItemSlots() = default;
    explicit ItemSlots(const std::vector<kavelon_gallery::GalleryItem>& items) : items_(&items) {
        std::size_t size = 16;
        while (size < items.size() * 2) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t at = hash(items[i].id) & (size - 1);; at = (at + 1) & (size - 1)) {
                if (slots_[at] == 0) {
                    slots_[at] = static_cast<std::uint32_t>(i + 1);
                    break;
                }
                if (items[slots_[at] - 1].id == items[i].id) break;  // the first one stays
            }
        }
    }

    [[nodiscard]] std::optional<std::uint32_t> find(const kavelon_domain::PhotoId& id) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(id) & mask; slots_[at] != 0; at = (at + 1) & mask) {
            if ((*items_)[slots_[at] - 1].id == id) return slots_[at] - 1;
        }
        return std::nullopt;
    }

private:
    static std::size_t hash(const kavelon_domain::PhotoId& id) {
        return std::hash<std::string_view>{}(id.view());
    }
    const std::vector<kavelon_gallery::GalleryItem>* items_ = nullptr;
    std::vector<std::uint32_t> slots_;
};

}  // namespace kavelon_export::placement
