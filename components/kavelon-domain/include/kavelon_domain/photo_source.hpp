#pragma once
// Where a gallery comes from, and how local paths are shown to the user.

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kavelon_domain/share_link.hpp"

namespace kavelon_domain {

struct YandexDiskSource {
    friend bool operator==(const YandexDiskSource&, const YandexDiskSource&) = default;
};

struct LocalSource {
    // The canonical folder path as text (invalid UTF-8 replaced by U+FFFD).
    // This text is the identity; labels go through `source::display_path`.
    std::string root;
    friend bool operator==(const LocalSource&, const LocalSource&) = default;
};

struct ShareLinkSource {
    ShareLink link;  // read-only, needs no sign-in
    friend bool operator==(const ShareLinkSource&, const ShareLinkSource&) = default;
};

// Variant order: YandexDisk, Local, ShareLink.
using PhotoSource = std::variant<YandexDiskSource, LocalSource, ShareLinkSource>;

namespace source {

// The folder of a local source; none for the others.
[[nodiscard]] std::optional<std::filesystem::path> local_folder(const PhotoSource& source);

// A local path as shown in labels, tooltips, fields and reports.
std::string display_path(std::string_view path_bytes);
template <class P>
requires std::same_as<P, std::filesystem::path> std::string display_path(const P& path) {
    return display_path(std::string_view(path.native()));
}

// A path the system would cut short at its first NUL, and so reach
// another file: such a text is no path at all.
[[nodiscard]] inline bool holds_nul(std::string_view path_bytes) {
    return path_bytes.find('\0') != std::string_view::npos;
}
template <class P>
requires std::same_as<P, std::filesystem::path> bool holds_nul(const P& path) {
    return holds_nul(std::string_view(path.native()));
}

}  // namespace source

}  // namespace kavelon_domain
