#pragma once
// The changelogs built into the program, read from a small Markdown dialect:
// "## version - date", "### section", "- item" with indented continuation
// lines and "- " sub-items, and a "План:" line per version.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

struct ChangelogSection {
    std::string heading;  // empty for items before the version's first heading
    std::vector<std::string> items;

    friend bool operator==(const ChangelogSection&, const ChangelogSection&) = default;
};

struct VersionEntry {
    std::string version;
    std::string date;  // may be empty
    std::vector<ChangelogSection> sections;
    std::optional<std::string> plan;

    friend bool operator==(const VersionEntry&, const VersionEntry&) = default;
};

using Changelog = std::vector<VersionEntry>;

namespace changelog {

// Trimmed, without "**" and backticks.
[[nodiscard]] std::string clean(std::string_view text);
// Moves the current item, if any, into the last version's last section.
void flush_item(std::optional<std::string>& item, Changelog& entries);
// Never fails: lines outside the dialect are skipped.
[[nodiscard]] Changelog parse(std::string_view text);

// The texts built into the program, in each interface language.
[[nodiscard]] std::string_view user_text(i18n::Lang lang);
[[nodiscard]] std::string_view technical_text(i18n::Lang lang);

}  // namespace changelog

}  // namespace kavelon_app
