/*
 * Fixes which spellings name a language. from_locale looks at the part before the first separator,
 * while from_code needs the whole text to be the code; both ignore case and surrounding Unicode
 * spaces.
 */
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using i18n::Lang;

TEST(Lang, FromLocaleTakesThePartBeforeTheFirstSeparator) {
    struct Case {
        std::string_view text;
        std::optional<Lang> expected;
    };
    // The first part has to be exactly a known code, so "rus_RU" fails, and a leading separator
    // leaves it empty, so "-RU" fails despite its region. Inner spaces are not removed.
    const Case cases[] = {
        {"ru_RU.UTF-8", Lang::Ru},
        {"ru-RU", Lang::Ru},
        {"RU", Lang::Ru},
        {"en_GB@euro", Lang::En},
        {"en.UTF-8", Lang::En},
        {" ru", Lang::Ru},
        {"\u00A0En\u3000_US", Lang::En},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"de_DE", std::nullopt},
        {"", std::nullopt},
        {"-RU", std::nullopt},
        {"_ru", std::nullopt},
        {"rus_RU", std::nullopt},
        {"r u", std::nullopt},
        {"\xD1", std::nullopt},  // a cut-off multibyte character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lang::from_locale(c.text), c.expected) << c.text;
    }
}

TEST(Lang, FromCodeTrimsAndIgnoresCase) {
    struct Case {
        std::string_view text;
        std::optional<Lang> expected;
    };
    // "en_US" gives nothing here, though from_locale would accept its first part.
    const Case cases[] = {
        {"ru", Lang::Ru},   {"en", Lang::En},         {" EN ", Lang::En},
        {"\tRu\n", Lang::Ru}, {"\u2003en\u2029", Lang::En}, {"eng", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt},    {"en_US", std::nullopt},
        {"\u00E9n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lang::from_code(c.text), c.expected) << c.text;
    }
}

TEST(Lang, CodeRoundTripsAndIndexIsTheTextPosition) {
    for (Lang lang : {Lang::Ru, Lang::En}) {
        EXPECT_EQ(Lang::from_code(lang.code()), lang);
    }
    EXPECT_EQ(Lang(Lang::Ru).index(), 0u);
    // The index has to agree with the order of the pair from Key::text, Russian first and English
    // second. A default Lang is Russian.
    EXPECT_EQ(Lang(Lang::En).index(), 1u);
    EXPECT_EQ(Lang{}, Lang::Ru);
    const auto [ru, en] = i18n::Key::text(i18n::keys::database);
    EXPECT_EQ(ru, "База данных");
    EXPECT_EQ(en, "Database");
}

}  // namespace
