#pragma once
// The settings that hold one bare value: the installation id, the welcome
// flag, the directory tree's root, the last folder opened and the last
// version whose What's new was shown.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_settings {

// A Windows extended-length path in its plain form: "\\?\UNC\" becomes
// "\\", a leading "\\?\" goes; any other text stays.
[[nodiscard]] std::string strip_verbatim_prefix(std::string_view text);

// Read trimmed; empty means none.
struct InstallationIdSetting {
    using Value = std::string;
    static constexpr std::string_view key = "installation_id";
    static Value default_value() { return {}; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& id) { return id; }
};

// "1" once the welcome window was confirmed or closed.
struct WelcomeSetting {
    using Value = bool;
    static constexpr std::string_view key = "welcome_acknowledged";
    static Value default_value() { return false; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& acknowledged) { return acknowledged ? "1" : "0"; }
};

// Written as the display form of the path; read trimmed, empty is none.
struct LocalRootSetting {
    using Value = std::optional<std::filesystem::path>;
    static constexpr std::string_view key = "local_root";
    static Value default_value() { return std::nullopt; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& path);
};

// As the root, and also freed of a verbatim prefix.
struct LastFolderSetting {
    using Value = std::optional<std::filesystem::path>;
    static constexpr std::string_view key = "last_folder";
    static Value default_value() { return std::nullopt; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& path);
};

// The program's version text; read trimmed.
struct ChangelogSeenSetting {
    using Value = std::string;
    static constexpr std::string_view key = "changelog_seen_version";
    static Value default_value() { return {}; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& version) { return version; }
};

}  // namespace kavelon_settings
