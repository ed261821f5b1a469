#pragma once
// Text keys of photos ("local:", "disk:", "share:") and the short SHA-256
// tokens that stand for paths and link keys in log records.

#include <compare>
#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kavelon_domain/ids.hpp"

namespace kavelon_domain {

// The source part of a photo key. Two photos come from the same source
// exactly when their scopes are equal.
class SourceScope {
public:
    enum class Kind : std::uint8_t { Disk, Local, Share };

    static SourceScope disk() { return SourceScope(Kind::Disk, {}); }
    static SourceScope local(std::string fingerprint) {
        return SourceScope(Kind::Local, std::move(fingerprint));
    }
    static SourceScope share(std::string public_key) {
        return SourceScope(Kind::Share, std::move(public_key));
    }

    // The source part of a key text; nothing when it has none.
    static std::optional<SourceScope> parse(std::string_view key_text);

    Kind kind() const { return kind_; }
    bool is_disk() const { return kind_ == Kind::Disk; }
    bool is_local() const { return kind_ == Kind::Local; }
    bool is_share() const { return kind_ == Kind::Share; }
    // The root fingerprint (Local) or public key (Share) as written in the
    // key; empty for Disk.
    const std::string& text() const { return text_; }

    friend bool operator==(const SourceScope&, const SourceScope&) = default;

private:
    SourceScope(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

class PhotoKey {
public:
    // The key of a local file under a root.
    static PhotoKey local(const std::filesystem::path& root, const std::filesystem::path& file);
    // The same key with `root_token` = photo_key::root_token(root) computed
    // once by the caller, for loops over many files of one root.
    static PhotoKey local(const std::filesystem::path& root, std::string_view root_token,
                          const std::filesystem::path& file);
    // The text kept exactly as given when it is a key.
    static std::optional<PhotoKey> parse(std::string_view text);

    // The file a local key names under `root`; nothing for a key of another
    // root or source, or one whose segments would leave the root.
    static std::optional<std::filesystem::path> local_path(std::string_view key,
                                                           const std::filesystem::path& root);
    std::optional<std::filesystem::path> local_path(const std::filesystem::path& root) const {
        return local_path(text_, root);
    }

    // "disk:" keys: the text after the prefix. "share:" keys: the text after
    // the public key. Nothing for local keys or texts without a scope.
    static std::optional<std::string> remote_path(std::string_view key);
    std::optional<std::string> remote_path() const { return remote_path(text_); }

    std::optional<SourceScope> scope() const { return SourceScope::parse(text_); }

    const std::string& text() const { return text_; }
    PhotoId to_photo_id() const { return PhotoId(text_); }

    friend bool operator==(const PhotoKey&, const PhotoKey&) = default;
    friend std::strong_ordering operator<=>(const PhotoKey& a, const PhotoKey& b) {
        return a.text_.compare(b.text_) <=> 0;
    }

private:
    explicit PhotoKey(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

namespace photo_key {

// 32 lower-case hex digits: the first 16 bytes of SHA-256 over the root
// path's raw bytes.
std::string root_token(const std::filesystem::path& root);

// 8 lower-case hex digits: the first 4 bytes of SHA-256 over the text. Log
// records carry this in place of a path or a link key.
std::string path_token(std::string_view text);
template <class P>
requires std::same_as<P, std::filesystem::path> std::string path_token(const P& path) {
    return path_token(std::string_view(path.native()));
}

}  // namespace photo_key

}  // namespace kavelon_domain
