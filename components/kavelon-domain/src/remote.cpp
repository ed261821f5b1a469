/*
 * Checks and normalises remote paths and album names, picks out photo entries, works out the next
 * page to request, and turns repository errors into translated messages. A path that went through
 * RemotePath::parse starts with a slash and has no empty or dot pieces and no trailing slash;
 * parent and as_uri_path build on that form. from_uri_path goes through parse as well, so both
 * ways of reading a path follow the same rules.
 */
#include "kavelon_domain/remote.hpp"

#include <fmt/format.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/photo_repository.hpp"
#include "kavelon_i18n/keys.hpp"
#include "segments.hpp"

namespace kavelon_domain {

namespace {

constexpr std::string_view kUriPrefix = "yadisk://";

}  // namespace

// "/a//./b/" becomes "/a/b". Two spellings of one folder therefore give equal text.
std::expected<RemotePath, DomainError> RemotePath::parse(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::unexpected(DomainError::empty("remote path"));
    if (trimmed.front() != '/') {
        return std::unexpected(DomainError::invalid_remote_path("path must be absolute (start with '/')"));
    }
    std::string out;
    out.reserve(trimmed.size());
    detail::Segments segments(trimmed, '/');
    std::string_view seg;
    while (segments.next(seg)) {
        if (seg.empty() || seg == ".") continue;
        // Refused instead of resolved, so a path cannot climb out of the folder it names.
        if (seg == "..") {
            return std::unexpected(DomainError::invalid_remote_path("path must not contain '..' segments"));
        }
        out.push_back('/');
        out += seg;
    }
    // Texts such as "/", "//" and "/." leave no pieces and all mean the root.
    if (out.empty()) out.push_back('/');
    return RemotePath(std::move(out));
}

std::optional<RemotePath> RemotePath::from_uri_path(std::string_view media_path) {
    // parse does not check the encoding itself, so bytes from outside are checked here.
    if (!kavelon_base::is_valid_utf8(media_path) || !media_path.starts_with(kUriPrefix)) return std::nullopt;
    std::string text = "/";
    text += media_path.substr(kUriPrefix.size());
    auto parsed = parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::string RemotePath::as_uri_path() const {
    std::string_view rest = text_;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    std::string out(kUriPrefix);
    out += rest;
    return out;
}

std::optional<RemotePath> RemotePath::parent() const {
    if (is_root()) return std::nullopt;
    const std::size_t slash = text_.rfind('/');
    // For "/a" the only slash is at 0, and cutting there would leave an empty text instead of the
    // root.
    if (slash == 0 || slash == std::string::npos) return RemotePath::root();
    return RemotePath(text_.substr(0, slash));
}

std::expected<AlbumName, DomainError> AlbumName::parse(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::unexpected(DomainError::empty("album name"));
    if (trimmed == "." || trimmed == "..") {
        return std::unexpected(DomainError::invalid_album_name("'.' and '..' are reserved"));
    }
    for (std::size_t pos = 0; pos < trimmed.size();) {
        // Goes character by character, so control characters longer than one byte are judged
        // whole.
        const kavelon_base::Utf8Step step = kavelon_base::decode_utf8(trimmed, pos);
        if (kavelon_base::is_control_char(step.ch)) {
            return std::unexpected(DomainError::invalid_album_name("control characters are not allowed"));
        }
        if (step.ch == '/' || step.ch == '\\') {
            return std::unexpected(DomainError::invalid_album_name("path separators are not allowed"));
        }
        pos += step.length;
    }
    return AlbumName(std::string(trimmed));
}

// Joins time, size and checksum, as in "1700000000|2048|abc". Both bars are written even when a
// part is absent, so "|2048|" cannot be mistaken for a key with other parts filled.
std::string ResourceVersion::revision_key() const {
    std::string out;
    if (modified) out = fmt::format("{}", modified->seconds);
    fmt::format_to(std::back_inserter(out), "|{}|", size);
    if (md5) out += *md5;
    return out;
}

// Goes by the extension alone, in any ASCII letter case; the content is not looked at.
bool RemoteEntry::is_photo() const {
    if (kind == ResourceKind::Dir) return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    // Also keeps the copy below within the four bytes of lower.
    if (ext.size() > 4) return false;
    char lower[4];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    const std::string_view l(lower, ext.size());
    return l == "jpg" || l == "jpeg" || l == "png" || l == "webp";
}

// With a known total, paging stops when the page reaches it; without one, a page shorter than its
// limit is the last. Offset 40 with 20 items, limit 20 and total 100 gives offset 60 and limit 20.
std::optional<PageRequest> RemotePage::next_request() const {
    const std::uint64_t count = items.size();
    if (count == 0) return std::nullopt;
    if (total) {
        // A sum that wraps counts as the largest value, which is at or past any total and so ends
        // the paging.
        const std::uint64_t end = offset + count < offset ? UINT64_MAX : offset + count;
        if (end >= *total) return std::nullopt;
    } else if (count < limit) {
        return std::nullopt;
    }
    // Never less than the items the page held: a source reporting a smaller
    // limit (or 0) would otherwise hand the same entries out again.
    const std::uint64_t step = limit < count ? count : limit;
    // A wrapped offset would start again near the beginning, so paging ends here.
    if (offset + step < offset) return std::nullopt;
    // Only the requested size is bounded, not the step: limit 0 with 5 items moves on by 5 and
    // asks for 1.
    const std::uint64_t next_limit = limit < 1 ? 1 : (limit > kRemotePageLimit ? kRemotePageLimit : limit);
    return PageRequest{offset + step, next_limit};
}

std::string RepositoryError::message() const {
    namespace k = i18n::keys;
    const auto with_detail = [this](i18n::Key key) { return i18n::tr_format(key, {{"detail", i18n::Arg::text(detail)}}); };
    switch (kind) {
        case RepositoryErrorKind::Unauthorized: return std::string(i18n::tr(k::you_need_to_sign_in_again));
        case RepositoryErrorKind::NotFound: return with_detail(k::not_found_detail);
        case RepositoryErrorKind::Api:
            return i18n::tr_format(k::api_error_status_detail,
                                   {{"status", i18n::Arg::integer(status)}, {"detail", i18n::Arg::text(detail)}});
        case RepositoryErrorKind::OperationFailed: return with_detail(k::the_operation_failed_detail);
        case RepositoryErrorKind::Network: return with_detail(k::network_unavailable_detail);
        case RepositoryErrorKind::InvalidResponse: return with_detail(k::invalid_answer_from_the_service_detail);
        case RepositoryErrorKind::Unsupported: return with_detail(k::not_available_for_this_source_detail);
    }
    // Reached only for a kind outside the listed ones.
    return {};
}

}  // namespace kavelon_domain
