/*
 * Picks the embedded user or technical changelog by language: English has its own text, and every
 * other language gets the default one.
 */
#include "kavelon_app/embedded.hpp"
#include "kavelon_app/windows/changelog.hpp"

namespace kavelon_app::changelog {

std::string_view user_text(i18n::Lang lang) {
    return embedded::as_text(lang == i18n::Lang::En ? embedded::user_changelog_en_md() : embedded::user_changelog_md());
}

std::string_view technical_text(i18n::Lang lang) {
    return embedded::as_text(lang == i18n::Lang::En ? embedded::technical_changelog_en_md()
                                                    : embedded::technical_changelog_md());
}

}  // namespace kavelon_app::changelog
