#pragma once
// One catalogue call of a backend: the open error when the catalogue did
// not open, else the query's own result.

#include <expected>
#include <string>
#include <type_traits>

#include "kavelon_desktop/database_backend.hpp"

namespace kavelon_desktop::detail {

template <class Query>
auto catalogue_result(const SharedCatalogue& catalogue, Query&& query)
    -> std::invoke_result_t<Query, const kavelon_storage::SqliteLocalStore&> {
    if (!catalogue) return std::unexpected(catalogue.error());
    return query(**catalogue);
}

// The same with the storage error as its display text, said now.
template <class Query>
auto catalogue_call(const SharedCatalogue& catalogue, Query&& query) -> std::expected<
    typename std::invoke_result_t<Query, const kavelon_storage::SqliteLocalStore&>::value_type, std::string> {
    auto result = catalogue_result(catalogue, std::forward<Query>(query));
    if (!result) return std::unexpected(result.error().display());
    if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace kavelon_desktop::detail
