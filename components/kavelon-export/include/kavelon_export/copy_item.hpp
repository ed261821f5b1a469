#pragma once
// One file for the export workers.

#include <optional>
#include <string>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_export {

struct RoutingCopyItem {
    std::string source;  // a local path, or a "yadisk://" path of the media registry
    std::string name;    // only its last component is used
    std::string dir;     // relative target folder; only its normal components are used
    std::optional<kavelon_domain::EditRecipe> recipe;  // render an edited copy too
    bool original = true;                             // place the frame's own file

    friend bool operator==(const RoutingCopyItem&, const RoutingCopyItem&) = default;
};

}  // namespace kavelon_export
