#pragma once
// The tags of frames as a layout nests them, for one catalogue and one tag
// rule: a frame's kept tags in export order are one of the few sets that
// the frames share, each with its nested folders.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_tags {
class TagCatalog;
}

namespace kavelon_export::placement {

class TagPicks {
public:
    // Without a catalogue no frame has tags.
    TagPicks(const kavelon_tags::TagCatalog* catalog, kavelon_settings::TagRule rule);

    // The set of the photo's kept tags; 0 is the empty set.
    [[nodiscard]] std::uint32_t of(const kavelon_domain::PhotoId& photo);
    // Its folders, "/"-joined; empty for the empty set.
    [[nodiscard]] const std::string& folders(std::uint32_t set) const { return paths_[set]; }

private:
    struct LayoutTag {
        bool kept = false;
        std::string folders;  // its sanitised pieces, "/"-joined; may be empty
    };

    const kavelon_tags::TagCatalog* catalog_;
    kavelon_settings::TagRule rule_;
    std::vector<kavelon_domain::Tag> ordered_;  // owns the keys of `order_`
    std::vector<LayoutTag> tags_;
    std::unordered_map<std::string_view, std::uint32_t> order_;
    std::unordered_map<std::string, std::uint32_t> sets_;  // positions, as bytes
    std::vector<std::string> paths_{std::string()};
    std::vector<std::uint32_t> picked_;
    std::string key_;
};

}  // namespace kavelon_export::placement
