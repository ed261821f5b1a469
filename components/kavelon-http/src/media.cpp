/*
 * Fetches media over https, following redirects by hand, and reads the result under a size limit.
 * send_media_get sends one streamed GET per hop, makes an absolute address of the Location header
 * with resolve_location, and checks its scheme before the next request goes out. The answer it
 * ends with comes back unread in a MediaDownload whatever its status, so the caller has to look at
 * the status; read_capped then consumes the body. Addresses are handled purely as text: take_apart
 * splits the base, remove_dot_segments tidies a path and BaseUrl::join puts the pieces together.
 */
#include <kavelon_http/media.hpp>

#include "capped_buffer.hpp"

#include <kavelon_base/ascii.hpp>
#include <kavelon_base/unicode.hpp>

#include <array>
#include <charconv>
#include <vector>

namespace kavelon_http {

namespace {

// Redirects followed after the first request: hop runs from 0 to 3, so one download sends at most
// four requests.
constexpr unsigned MAX_REDIRECTS = 3;

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

TransportError not_https(std::string_view address) {
    const auto at = address.find("://");
    const auto scheme = at == std::string_view::npos ? address : address.substr(0, at);
    return TransportError{fmt::format("медиа-ссылка должна использовать https (схема «{}»)", scheme)};
}

// A letter must come first, then letters, digits, "+", "-" or ".". This is how resolve_location
// tells "https:..." from a relative path with a colon in it: "a/b:c" fails at the slash.
bool is_scheme(std::string_view text) {
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<BaseUrl> take_apart(std::string_view base) {
    const auto marker = base.find("://");
    if (marker == std::string_view::npos || marker == 0) return std::nullopt;
    BaseUrl url;
    url.scheme = base.substr(0, marker);
    std::string_view rest = base.substr(marker + 3);
    const auto end = rest.find_first_of("/?#");
    url.authority = rest.substr(0, end);
    if (url.authority.empty()) return std::nullopt;
    // substr throws when it starts at npos, so an address that ends with its authority gets an
    // empty rest instead.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    rest = rest.substr(0, rest.find('#'));
    std::tie(url.path, url.query) = media::split_reference(rest);
    return url;
}

}  // namespace

// Gives nothing for a header that is absent, not a plain number or too big for 64 bits;
// read_capped then has only the running count to go by. One leading plus is accepted: "+12" is 12,
// while "12a" and "+-1" give nothing.
std::optional<std::uint64_t> MediaDownload::content_length() const {
    const auto value = response.header("content-length");
    if (!value) return std::nullopt;
    std::string_view text = kavelon_base::trim_white_space(*value);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

// Callable only on an rvalue, because it uses up the body. A declared length above max fails
// before any reading, and one equal to max passes; the bytes are counted as well, since the header
// may be missing or wrong.
std::expected<Bytes, TransportError> MediaDownload::read_capped(std::uint64_t max) && {
    if (const auto declared = content_length(); declared && *declared > max) {
        return std::unexpected(TransportError{fmt::format("файл объёмом {} байт превышает лимит {} байт", *declared, max)});
    }
    ByteStream body = std::move(response.body);
    // The stream now lives only in the local above, so it ends with this call on success and on
    // failure alike.
    response = StreamingResponse();
    return detail::collect_capped([&](const ByteSink& sink) { return body.drain(sink); }, max,
                                  TransportError{fmt::format("файл превышает лимит {} байт", max)});
}

// Adds no slash and escapes nothing, so new_path must bring its own leading slash. A query that is
// present but empty still writes "?", while nullopt writes none.
std::string BaseUrl::join(std::string_view new_path, std::optional<std::string_view> new_query) const {
    std::string out;
    out.reserve(scheme.size() + 3 + authority.size() + new_path.size() + (new_query ? new_query->size() + 1 : 0));
    out.append(scheme).append("://").append(authority).append(new_path);
    if (new_query) out.append("?").append(*new_query);
    return out;
}

// Keeps the last slash so that a relative name can be appended directly: "/a/b" gives "/a/", and
// an empty path gives "/".
std::string_view BaseUrl::directory(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "/";
    return path.substr(0, slash + 1);
}

namespace media {

bool is_https(std::string_view text) { return kavelon_base::ascii_istarts_with(text, "https://"); }

// Splits at the first "?" only: "a?b?c" gives "a" and "b?c". "a?" has an empty query, which is not
// the same as none. Both parts are views into reference.
std::pair<std::string_view, std::optional<std::string_view>> split_reference(std::string_view reference) {
    const auto mark = reference.find('?');
    if (mark == std::string_view::npos) return {reference, std::nullopt};
    return {reference.substr(0, mark), reference.substr(mark + 1)};
}

// Walks the segments with a stack: "/a/b/../c" pushes "", "a" and "b", pops "b", pushes "c" and
// joins to "/a/c". The empty first segment stands for the leading slash, and empty segments
// further on are kept.
std::string remove_dot_segments(std::string_view path) {
    const bool dot_last = path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
    std::vector<std::string_view> stack;
    while (true) {
        const auto slash = path.find('/');
        const auto segment = path.substr(0, slash);
        if (segment == "..") {
            if (!stack.empty()) stack.pop_back();
        } else if (segment != ".") {
            stack.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) out += '/';
        out += stack[i];
    }
    // Surplus ".." pops the empty first segment too: "/../x" leaves only "x", and its slash is put
    // back here.
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    // A final dot segment names a folder, so "/a/b/.." must give "/a/"; as "/a", later relative
    // references would resolve one level too high.
    if (dot_last && out.back() != '/') out += '/';
    return out;
}

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
    location = kavelon_base::trim_white_space(location);
    if (location.empty()) return std::nullopt;
    // An absolute address is returned as it stands, with any scheme, so the caller has to check
    // for https.
    if (const auto colon = location.find(':'); colon != std::string_view::npos && is_scheme(location.substr(0, colon))) {
        return std::string(location);
    }
    const auto url = take_apart(base);
    if (!url) return std::nullopt;
    const std::string_view reference = location.substr(0, location.find('#'));
    const std::string_view base_path = url->path.empty() ? std::string_view("/") : url->path;
    if (reference.empty()) return url->join(base_path, url->query);
    // Must be tested before the single slash, which would match as well and turn the new host into
    // a path.
    if (reference.starts_with("//")) {
        if (reference == "//") return std::nullopt;
        return fmt::format("{}:{}", url->scheme, reference);
    }
    if (reference.starts_with('?')) return url->join(base_path, reference.substr(1));
    if (reference.starts_with('/')) {
        const auto [path, query] = split_reference(reference);
        return url->join(remove_dot_segments(path), query);
    }
    const auto [path, query] = split_reference(reference);
    std::string merged(BaseUrl::directory(url->path));
    merged += path;
    return url->join(remove_dot_segments(merged), query);
}

// Fails only when the transport fails or an address is not https. A 404, or a redirect without a
// usable Location, is returned as an ordinary answer together with the number of redirects
// followed.
std::expected<MediaDownload, TransportError> send_media_get(const HttpTransport& transport, std::string_view link) {
    if (!is_https(link)) return std::unexpected(not_https(link));
    std::string current(link);
    for (unsigned hop = 0; hop <= MAX_REDIRECTS; ++hop) {
        // A fresh request each hop: no header or credential of an earlier one.
        auto response = transport.send_stream(HttpRequest(HttpMethod::Get, current));
        if (!response) return std::unexpected(std::move(response.error()));
        // The last hop returns its answer whatever the status, so a fourth redirect is handed back
        // with hop 3 and not followed.
        if (hop == MAX_REDIRECTS || !is_redirect(response->status)) return MediaDownload{std::move(*response), hop};
        const auto location = response->header("location");
        if (!location) return MediaDownload{std::move(*response), hop};
        auto next = resolve_location(current, *location);
        if (!next) return MediaDownload{std::move(*response), hop};
        if (!is_https(*next)) return std::unexpected(not_https(*next));
        // The redirect's body is never read: dropping the answer closes it.
        current = std::move(*next);
    }
    return std::unexpected(TransportError{"media download: redirect loop ended without an answer"});
}

}  // namespace media
}  // namespace kavelon_http
