/*
 * Holds the Russian and English texts in one constant array indexed by key id; an id past its end
 * reads as empty text.
 */
#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"

#include <iterator>

namespace i18n {
namespace {

struct TextPair {
    std::string_view ru;
    std::string_view en;
};

constexpr TextPair TABLE[] = {
#include "catalogue.inc"
};
// Rows are found by position alone, so a differing row count must stop the build.
static_assert(std::size(TABLE) == KEY_COUNT, "the text table must hold every key");

}  // namespace

std::pair<std::string_view, std::string_view> Key::text(Key key) {
    if (key.id >= KEY_COUNT) return {};
    const TextPair& row = TABLE[key.id];
    return {row.ru, row.en};
}

std::string_view tr_in(Key key, Lang lang) {
    if (key.id >= KEY_COUNT) return {};
    const TextPair& row = TABLE[key.id];
    return lang == Lang::En ? row.en : row.ru;
}

std::string_view tr(Key key) { return tr_in(key, detail::current); }

}  // namespace i18n
