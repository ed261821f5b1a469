/*
 * Checks the text a TagError shows to the user in English and Russian: the exact wording of each
 * error, no Latin letters left in the Russian text, and no doubled prefix when the error comes
 * from parsing a real name.
 */
#include "kavelon_tags/tag_error.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kavelon_domain/tag.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using i18n::Lang;
using kavelon_domain::DomainError;
using kavelon_tags::TagError;

// display() follows the current language, which is global state. It is set back to Russian after
// each call, so one check cannot change the language for the next.
std::string in(Lang lang, const TagError& e) {
    i18n::set_current_lang(lang);
    std::string text = e.display();
    i18n::set_current_lang(Lang::Ru);
    return text;
}

// Looks at single bytes. In UTF-8 each byte of a Cyrillic letter is above 0x7F, so only ASCII
// letters match.
bool has_latin_letter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

TEST(TagErrorDisplay, OnePrefixInOneLanguage) {
    struct Case {
        TagError error;
        const char* en;
        const char* ru;
    };
    const Case cases[] = {
        {TagError::invalid_name(DomainError::empty("tag name")), "tag name must not be empty",
         "имя тега не должно быть пустым"},
        {TagError::invalid_name(DomainError::invalid_tag_name("control characters are not allowed")),
         "invalid tag name: control characters are not allowed",
         "некорректное имя тега: управляющие символы недопустимы"},
        {TagError::invalid_name(DomainError::invalid_tag_name("path segments cannot be empty")),
         "invalid tag name: path segments cannot be empty",
         "некорректное имя тега: части пути не могут быть пустыми"},
        {TagError::invalid_name(DomainError::invalid_tag_name("path segments cannot be `.` or `..`")),
         "invalid tag name: path segments cannot be `.` or `..`",
         "некорректное имя тега: части пути не могут быть «.» или «..»"},
        {TagError::duplicate_name(), "a tag with this name already exists",
         "тег с таким именем уже существует"},
        {TagError::unknown_tag(), "tag not found", "тег не найден"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in(Lang::En, c.error), c.en);
        const std::string ru = in(Lang::Ru, c.error);
        EXPECT_EQ(ru, c.ru);
        // Catches a reason passed through untranslated behind a Russian prefix, which a wrong
        // expected text could hide.
        EXPECT_FALSE(has_latin_letter(ru)) << ru;
    }
}

// Whatever the name, the text reaching the user never repeats the prefix.
TEST(TagErrorDisplay, ParsedNamesNeverDoubleThePrefix) {
    // One name for each way to be refused: empty, an empty segment, a dot segment and a control
    // character.
    for (const char* name : {"", "a//b", "..", "a\x01"}) {
        const auto parsed = kavelon_domain::TagName::parse(name);
        ASSERT_FALSE(parsed.has_value()) << name;
        const std::string en = in(Lang::En, TagError::invalid_name(parsed.error()));
        EXPECT_EQ(en.find("invalid tag name: invalid"), std::string::npos) << en;
        EXPECT_FALSE(has_latin_letter(in(Lang::Ru, TagError::invalid_name(parsed.error())))) << name;
    }
}

}  // namespace
