#pragma once
// Public Disk links as the user pastes them: a typed value or a typed
// refusal. The public key is a capability and never goes into log records;
// `log_token` stands for it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kavelon_i18n/message.hpp"

namespace kavelon_domain {

enum class ShareKind : std::uint8_t { Folder, File };

enum class ShareLinkErrorKind : std::uint8_t {
    Empty,            // nothing but white space
    UnsupportedHost,  // detail: the host
    Unrecognized,     // neither an accepted link nor a bare key
    PersonalAlbum,    // a personal album of the web interface
    InvalidKey,       // detail: the refused key
};

struct ShareLinkError {
    ShareLinkErrorKind kind;
    std::string detail;  // the host or the key; empty for the other kinds

    friend bool operator==(const ShareLinkError&, const ShareLinkError&) = default;
};

struct ShareLink {
    std::string link;  // as entered, trimmed
    std::string key;   // ASCII letters, digits, '-' and '_'
    ShareKind kind = ShareKind::Folder;

    static std::expected<ShareLink, ShareLinkError> parse(std::string_view text);

    // The value sent to the public-resources interface as the public key:
    // the canonical link for a link, the key itself for a bare key.
    std::string api_key() const;
    // An old-style "/a/" album link on an accepted host.
    bool is_legacy_a_link() const;
    // `photo_key::path_token` of the key.
    std::string log_token() const;

    friend bool operator==(const ShareLink&, const ShareLink&) = default;
};

namespace share {

std::expected<std::string, ShareLinkError> validate_key(std::string_view text);
// Exact match over the whole host, ASCII case ignored.
bool is_known_host(std::string_view host);
// The text's host (as in a URL, with or without its scheme) starts with
// the Disk web host prefix or is the short-link host: worth telling the
// user why it was refused.
bool looks_like_disk_link(std::string_view text);
// The refusal as the user reads it, kept as keys and values; empty for a
// kind out of range.
i18n::Message message(const ShareLinkError& error);
// The same said in the calling thread's language.
std::string display_text(const ShareLinkError& error);

}  // namespace share

}  // namespace kavelon_domain
