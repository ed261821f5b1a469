/*
 * Makes a path readable for display by dropping the Windows verbatim prefix, and gives the folder
 * of a local source.
 */
#include "kavelon_domain/photo_source.hpp"

#include "kavelon_base/utf8.hpp"

namespace kavelon_domain::source {

std::string display_path(std::string_view path_bytes) {
    std::string text = kavelon_base::utf8_lossy(path_bytes);
    constexpr std::string_view kUnc = "\\\\?\\UNC\\";
    constexpr std::string_view kVerbatim = "\\\\?\\";
    // Tested before the shorter prefix, which it also begins with: \\?\UNC\srv\x becomes \\srv\x.
    if (std::string_view(text).starts_with(kUnc)) return "\\\\" + text.substr(kUnc.size());
    if (std::string_view(text).starts_with(kVerbatim)) return text.substr(kVerbatim.size());
    return text;
}

std::optional<std::filesystem::path> local_folder(const PhotoSource& source) {
    const auto* local = std::get_if<LocalSource>(&source);
    if (local == nullptr) return std::nullopt;
    return std::filesystem::path(local->root);
}

}  // namespace kavelon_domain::source
