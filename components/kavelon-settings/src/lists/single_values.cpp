/*
 * Decodes and encodes settings that consist of one plain text value, trimming white space around
 * it when reading. For paths, an empty text and an absent path stand for each other in both
 * directions.
 */
#include "kavelon_settings/single_values.hpp"

#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/photo_source.hpp"

namespace kavelon_settings {

namespace {

std::string_view trimmed(std::string_view text) { return kavelon_base::trim_white_space(text); }

std::optional<std::filesystem::path> path_of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::filesystem::path(std::string(text));
}

std::string display_of(const std::optional<std::filesystem::path>& path) {
    return path ? kavelon_domain::source::display_path(*path) : std::string();
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view text) {
    // Tested before the shorter prefix, which it also starts with; otherwise \\?\UNC\srv\pics
    // would become UNC\srv\pics. Dropping 8 characters and putting two backslashes in front gives
    // \\srv\pics.
    if (text.starts_with(R"(\\?\UNC\)")) return R"(\\)" + std::string(text.substr(8));
    if (text.starts_with(R"(\\?\)")) text.remove_prefix(4);
    return std::string(text);
}

std::expected<std::string, std::string> InstallationIdSetting::decode(std::string_view text) {
    return std::string(trimmed(text));
}

// Anything but 1, an empty text included, counts as not acknowledged.
std::expected<bool, std::string> WelcomeSetting::decode(std::string_view text) { return trimmed(text) == "1"; }

std::expected<LocalRootSetting::Value, std::string> LocalRootSetting::decode(std::string_view text) {
    return path_of(trimmed(text));
}

std::string LocalRootSetting::encode(const Value& path) { return display_of(path); }

std::expected<LastFolderSetting::Value, std::string> LastFolderSetting::decode(std::string_view text) {
    // Trimming comes first, since the prefix is recognised only at the very start of the text.
    return path_of(strip_verbatim_prefix(trimmed(text)));
}

std::string LastFolderSetting::encode(const Value& path) { return display_of(path); }

std::expected<std::string, std::string> ChangelogSeenSetting::decode(std::string_view text) {
    return std::string(trimmed(text));
}

}  // namespace kavelon_settings
