/*
 * Reads a public Disk link or a bare public key, and rebuilds the address in one canonical form
 * for the API. ShareLink::parse strips the scheme, splits host from path and takes kind and key
 * from the path segments; a text with no path is tried as a bare key. The result keeps the trimmed
 * input in link, and api_key and is_legacy_a_link split that text again. looks_like_disk_link is a
 * separate, looser test that does not go through parse.
 */
#include "kavelon_domain/share_link.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/ascii.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "segments.hpp"

namespace kavelon_domain {

namespace {

constexpr std::string_view kCanonicalHost = "disk.yandex.ru";

// The size must match the list: with too few entries the rest would be empty views, and an empty
// host would then equal one of them.
constexpr std::array<std::string_view, 20> kKnownHosts = {
    "disk.yandex.ru",    "disk.yandex.com", "disk.yandex.by",     "disk.yandex.kz",     "disk.yandex.ua",
    "disk.yandex.uz",    "disk.yandex.az",  "disk.yandex.com.tr", "disk.yandex.com.am", "disk.yandex.com.ge",
    "disk.yandex.co.il", "disk.yandex.kg",  "disk.yandex.tj",     "disk.yandex.tm",     "disk.yandex.md",
    "disk.yandex.lv",    "disk.yandex.lt",  "disk.yandex.ee",     "disk.yandex.fr",     "yadi.sk",
};

std::string_view strip_scheme(std::string_view text) {
    if (text.starts_with("https://")) return text.substr(8);
    if (text.starts_with("http://")) return text.substr(7);
    return text;
}

struct HostAndPath {
    std::string_view host;
    std::string_view path;  // cut at its first '?' or '#'
    bool has_slash;
};

// "yadi.sk/d/abc?x=1" gives host "yadi.sk" and path "d/abc". Without a slash nothing is cut, so a
// query stays in the host part. The results are views into rest.
HostAndPath split_host(std::string_view rest) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {rest, {}, false};
    std::string_view path = rest.substr(slash + 1);
    path = path.substr(0, path.find_first_of("?#"));
    return {rest.substr(0, slash), path, true};
}

// Doubled and trailing slashes add nothing, so "d/abc/" still counts as two segments.
std::vector<std::string_view> non_empty_segments(std::string_view path) {
    std::vector<std::string_view> out;
    detail::Segments segments(path, '/');
    std::string_view seg;
    while (segments.next(seg)) {
        if (!seg.empty()) out.push_back(seg);
    }
    return out;
}

}  // namespace

namespace share {

// Accepts only ASCII letters, digits, "-" and "_", and at least one of them. On failure the error
// carries the text, for use in the message.
std::expected<std::string, ShareLinkError> validate_key(std::string_view text) {
    bool ok = !text.empty();
    for (const char c : text) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_');
    }
    if (!ok) return std::unexpected(ShareLinkError{ShareLinkErrorKind::InvalidKey, std::string(text)});
    return std::string(text);
}

// The whole host must match, in any letter case; a host with a port or an extra label is not
// known.
bool is_known_host(std::string_view host) {
    for (const std::string_view known : kKnownHosts) {
        if (kavelon_base::ascii_iequals(host, known)) return true;
    }
    return false;
}

// Accepts any ending after "disk.yandex.", not only the listed hosts, so a true result does not
// mean that ShareLink::parse will take the text.
bool looks_like_disk_link(std::string_view text) {
    const std::string lower = kavelon_base::ascii_lower(kavelon_base::trim_white_space(text));
    // The host as a URL parser reads it: a Disk name in the path, query,
    // fragment or user part names some other place.
    std::string_view rest = lower;
    const std::size_t scheme = rest.find("://");
    const auto scheme_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    if (scheme != std::string_view::npos && scheme > 0 && rest[0] >= 'a' && rest[0] <= 'z' &&
        std::ranges::all_of(rest.substr(0, scheme), scheme_char)) {
        rest.remove_prefix(scheme + 3);
    }
    std::string_view host = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    host = host.substr(0, host.find(':'));
    // A host may be written with a final dot and still be the same host.
    if (host.ends_with('.')) host.remove_suffix(1);
    // "disk.yandex." has 12 characters, so the size test demands something after it.
    return host == "yadi.sk" || (host.starts_with("disk.yandex.") && host.size() > 12);
}

i18n::Message message(const ShareLinkError& error) {
    namespace k = i18n::keys;
    const auto with = [&error](i18n::Key key, std::string_view name) {
        return i18n::Message(key, {{name, i18n::Arg::text(error.detail)}});
    };
    switch (error.kind) {
        case ShareLinkErrorKind::Empty: return i18n::Message(k::no_link_given);
        case ShareLinkErrorKind::UnsupportedHost: return with(k::unsupported_link_host_host, "host");
        case ShareLinkErrorKind::Unrecognized: return i18n::Message(k::the_link_was_not_recognised);
        case ShareLinkErrorKind::PersonalAlbum: return i18n::Message(k::this_is_a_personal_yandex_disk_album);
        case ShareLinkErrorKind::InvalidKey: return with(k::invalid_public_key_key, "key");
    }
    return {};
}

std::string display_text(const ShareLinkError& error) { return message(error).str(); }

}  // namespace share

std::expected<ShareLink, ShareLinkError> ShareLink::parse(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::unexpected(ShareLinkError{ShareLinkErrorKind::Empty, {}});
    const std::string_view rest = strip_scheme(trimmed);
    // strip_scheme shortens the text only when it removed a scheme.
    const bool has_scheme = rest.size() != trimmed.size();
    if (rest.find("://") != std::string_view::npos) {
        return std::unexpected(ShareLinkError{ShareLinkErrorKind::Unrecognized, {}});
    }
    const HostAndPath hp = split_host(rest);

    if (share::is_known_host(hp.host)) {
        const std::vector<std::string_view> segs = non_empty_segments(hp.path);
        // Told apart from other unknown paths only to give the user a more exact message.
        if (segs.size() == 3 && segs[0] == "client" && segs[1] == "albums") {
            return std::unexpected(ShareLinkError{ShareLinkErrorKind::PersonalAlbum, {}});
        }
        ShareKind kind;
        // "a" and "d" both mean a folder and "i" a file; the key must be the second and last
        // segment.
        if (segs.size() == 2 && (segs[0] == "a" || segs[0] == "d")) {
            kind = ShareKind::Folder;
        } else if (segs.size() == 2 && segs[0] == "i") {
            kind = ShareKind::File;
        } else {
            return std::unexpected(ShareLinkError{ShareLinkErrorKind::Unrecognized, {}});
        }
        auto key = share::validate_key(segs[1]);
        if (!key) return std::unexpected(std::move(key.error()));
        // Keeps the link as entered, query included; the key is stored apart from it.
        return ShareLink{std::string(trimmed), std::move(*key), kind};
    }

    // A text with a scheme is an address on its host, never a bare key.
    if (!hp.host.empty() && (has_scheme || !hp.path.empty())) {
        return std::unexpected(ShareLinkError{ShareLinkErrorKind::UnsupportedHost, std::string(hp.host)});
    }
    // A key with a query or fragment after it is an address on host `key`,
    // as a URL parser reads it: not a Disk link, and no bare key either.
    if (hp.host.empty() || rest.size() > hp.host.size() + 1) {
        // The one extra character leaves room for a trailing slash: "abc/" still passes as the key
        // "abc", while "abc/?x" stops here.
        return std::unexpected(ShareLinkError{ShareLinkErrorKind::Unrecognized, {}});
    }
    auto key = share::validate_key(hp.host);
    if (!key) return std::unexpected(std::move(key.error()));
    // A bare key says nothing of its kind, so it is taken as a folder.
    return ShareLink{std::string(trimmed), std::move(*key), ShareKind::Folder};
}

std::string ShareLink::api_key() const {
    const HostAndPath hp = split_host(strip_scheme(link));
    if (!hp.has_slash || !share::is_known_host(hp.host)) return key;
    const std::vector<std::string_view> segs = non_empty_segments(hp.path);
    // A link accepted by parse on a known host has two segments; the "d" serves a ShareLink filled
    // in some other way.
    const std::string_view kind_segment = segs.empty() ? std::string_view("d") : segs.front();
    std::string out = "https://";
    out += kCanonicalHost;
    out.push_back('/');
    out += kind_segment;
    out.push_back('/');
    out += key;
    return out;
}

bool ShareLink::is_legacy_a_link() const {
    const HostAndPath hp = split_host(strip_scheme(link));
    if (!hp.has_slash || !share::is_known_host(hp.host)) return false;
    const std::vector<std::string_view> segs = non_empty_segments(hp.path);
    return segs.size() == 2 && segs[0] == "a";
}

// A short hash, so that the log does not show the key itself.
std::string ShareLink::log_token() const { return photo_key::path_token(key); }

}  // namespace kavelon_domain
