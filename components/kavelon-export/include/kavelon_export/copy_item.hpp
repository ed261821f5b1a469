#pragma once
// One file for the export workers.

#include <memory>
#include <optional>
#include <string>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_export {

// A recipe the planned files of one frame share, so copying a plan of
// thousands of outputs copies no recipe. Compares by value.
class SharedRecipe {
public:
    SharedRecipe() = default;
    SharedRecipe(std::nullopt_t) {}  // NOLINT: reads like an empty optional
    SharedRecipe(kavelon_domain::EditRecipe recipe)  // NOLINT: as an optional would
        : recipe_(std::make_shared<const kavelon_domain::EditRecipe>(std::move(recipe))) {}
    SharedRecipe(const std::optional<kavelon_domain::EditRecipe>& recipe) {  // NOLINT
        if (recipe) recipe_ = std::make_shared<const kavelon_domain::EditRecipe>(*recipe);
    }

    [[nodiscard]] bool has_value() const { return recipe_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const kavelon_domain::EditRecipe& operator*() const { return *recipe_; }
    const kavelon_domain::EditRecipe* operator->() const { return recipe_.get(); }

    friend bool operator==(const SharedRecipe& a, const SharedRecipe& b) {
        return a.recipe_ == b.recipe_ || (a.recipe_ && b.recipe_ && *a.recipe_ == *b.recipe_);
    }

private:
    std::shared_ptr<const kavelon_domain::EditRecipe> recipe_;
};

struct RoutingCopyItem {
    std::string source;  // a local path, or a "yadisk://" path of the media registry
    std::string name;    // only its last component is used
    std::string dir;     // relative target folder; only its normal components are used
    SharedRecipe recipe;  // render an edited copy too
    bool original = true;                             // place the frame's own file

    friend bool operator==(const RoutingCopyItem&, const RoutingCopyItem&) = default;
};

}  // namespace kavelon_export
