#pragma once
// The stored form of a recipe: the recipe plus the version stamp of the
// source file it was made on, as compact JSON.

#include <expected>
#include <string>
#include <string_view>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_domain {

struct EditRecipeRecord {
    EditRecipe recipe;
    std::string source_version;  // opaque stamp of the source file's version

    std::string to_json() const;

    // Strict reading: unknown keys skipped, repeated keys refused, missing
    // optional fields take their identity values, curves made canonical.
    // Nothing else is normalized.
    static std::expected<EditRecipeRecord, kavelon_base::JsonError> from_json(std::string_view text);

    friend bool operator==(const EditRecipeRecord&, const EditRecipeRecord&) = default;
};

}  // namespace kavelon_domain
