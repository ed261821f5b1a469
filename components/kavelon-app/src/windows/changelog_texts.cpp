#include "kavelon_app/embedded.hpp"
#include "kavelon_app/windows/changelog.hpp"

namespace kavelon_app::changelog {

std::string_view user_text() { return embedded::as_text(embedded::user_changelog_md()); }
std::string_view technical_text() { return embedded::as_text(embedded::technical_changelog_md()); }

}  // namespace kavelon_app::changelog
