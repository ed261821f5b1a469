/*
 * Serves the shared manifest as a flat, read-only WebDAV folder. Both entry points check the Basic
 * password first and only then look at the method. Listings are built as an HTML page for GET or
 * as a multistatus document for PROPFIND, while the content of an entry is left to
 * handlers::download. Names come from the DAV index and are matched to manifest entries by
 * position, so the two must keep the same order.
 */
#include <sodium.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/server/handlers.hpp"
#include "kavelon_delivery/server/responses.hpp"

namespace kavelon_delivery::server::webdav {
namespace {

using responses::html_escape;
using responses::percent_encode_segment;

// Sent with OPTIONS and 405 replies, so it has to list the same methods that dav_root and
// dav_entry accept.
constexpr std::string_view kAllow = "OPTIONS, GET, HEAD, PROPFIND";

// Only the password counts; the user name before the first colon is ignored. Credentials decoding
// to user:a:b therefore give the password a:b.
std::expected<void, DeliveryError> authorize_webdav(const AppState& state, const Headers& headers) {
    const auto value = headers.get("authorization");
    if (!value || !is_visible_ascii(*value) || !value->starts_with("Basic ")) {
        return std::unexpected(DeliveryError::token_rejected());
    }
    // Six is the length of "Basic " with its space, which the check above has already matched.
    const std::string_view encoded = kavelon_base::trim_white_space(value->substr(6));
    // Base64 yields at most three bytes for four characters, so a buffer as long as the input is
    // large enough.
    std::string decoded(encoded.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // When given an end pointer, libsodium reports success even if it stopped early, so the
    // comparison with the end of the input is what rejects trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size()) {
        return std::unexpected(DeliveryError::token_rejected());
    }
    decoded.resize(length);
    const auto colon = decoded.find(':');
    if (!kavelon_base::is_valid_utf8(decoded) || colon == std::string::npos) {
        sodium_memzero(decoded.data(), decoded.size());
        return std::unexpected(DeliveryError::token_rejected());
    }
    auto result = state.session.authorize_webdav(std::string_view(decoded).substr(colon + 1), *state.clock);
    // The password passed to the check is a view into decoded, so the buffer can be wiped only
    // after the result is stored.
    sodium_memzero(decoded.data(), decoded.size());
    return result;
}

// A 401 needs a challenge header, or clients would not know to ask for a password. Other errors
// pass through unchanged.
Response dav_error_response(const DeliveryError& error) {
    Response r = responses::error_response(error);
    if (r.status == 401) r.headers.set("WWW-Authenticate", "Basic realm=\"Kavelon\"");
    return r;
}

// Shared by the OPTIONS and 405 replies, because HTTP requires Allow on a 405 and clients detect
// WebDAV support by the DAV header.
Response with_allow(unsigned status, std::string body) {
    Response r;
    r.status = status;
    r.headers.add("DAV", "1");
    r.headers.add("Allow", std::string(kAllow));
    r.body = std::move(body);
    return r;
}

Response dav_options() { return with_allow(204, ""); }
Response dav_method_not_allowed() { return with_allow(405, "read-only\n"); }

// href is inserted as it stands, so callers must pass an already percent-encoded path. The display
// name and content type are escaped here and must come in raw.
std::string dav_response_xml(std::string_view href, bool collection, std::uint64_t length,
                             std::optional<std::string_view> content_type, std::string_view date,
                             std::string_view display_name) {
    std::string out = "<D:response><D:href>";
    out += href;
    out += "</D:href><D:propstat><D:prop>";
    out += collection ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
    out += "<D:getcontentlength>" + std::to_string(length) + "</D:getcontentlength>";
    out += "<D:getlastmodified>";
    out += date;
    out += "</D:getlastmodified><D:displayname>" + html_escape(display_name) + "</D:displayname>";
    if (content_type) out += "<D:getcontenttype>" + html_escape(*content_type) + "</D:getcontenttype>";
    out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return out;
}

// Binds the prefix D that dav_response_xml uses on its elements; its output is valid only between
// this and kDocEnd.
constexpr std::string_view kDocStart = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">";
constexpr std::string_view kDocEnd = "</D:multistatus>";

Response dav_xml_response(std::string document) {
    Response r;
    r.status = 207;
    r.headers.add("Content-Type", "application/xml; charset=utf-8");
    r.headers.add("DAV", "1");
    r.body = std::move(document);
    return r;
}

// The folder and its entries all report the creation time of the session, so the dates stay the
// same from one request to the next.
std::string share_date(const AppState& state) { return responses::http_date(state.session.created_at()); }

// Only an explicit 0 limits the answer to the folder itself. A missing header, 1 or infinity all
// list the entries, which is the same thing in a folder without subfolders.
bool depth_zero(const Headers& headers) {
    const auto depth = headers.get("depth");
    return depth && is_visible_ascii(*depth) && kavelon_base::trim_white_space(*depth) == "0";
}

Response dav_propfind_root(const AppState& state, const Request& request) {
    const std::string date = share_date(state);
    std::string doc(kDocStart);
    doc += dav_response_xml("/dav/", true, 0, std::nullopt, date, "dav");
    if (!depth_zero(request.headers)) {
        const auto& entries = state.session.manifest()->entries();
        const auto& names = state.dav->names();
        // Bounded by both sizes because the name at i is paired with the entry at i, and neither
        // list may be read past its end.
        for (std::size_t i = 0; i < names.size() && i < entries.size(); ++i) {
            doc += dav_response_xml("/dav/" + percent_encode_segment(names[i]), false, entries[i].size,
                                    entries[i].mime, date, names[i]);
        }
    }
    doc += kDocEnd;
    return dav_xml_response(std::move(doc));
}

Response dav_index(const AppState& state) {
    std::string body =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Kavelon</title></head><body>"
        "<h1>Kavelon</h1><p>Read-only share. Open this address in a WebDAV-capable file manager.</p><ul>";
    const auto& entries = state.session.manifest()->entries();
    const auto& names = state.dav->names();
    for (std::size_t i = 0; i < names.size() && i < entries.size(); ++i) {
        // The same name is written in two encodings: percent-encoded in the link, HTML-escaped as
        // the visible text.
        body += "<li><a href=\"/dav/" + percent_encode_segment(names[i]) + "\">" + html_escape(names[i]) +
                "</a> <small>" + std::to_string(entries[i].size) + " B</small></li>";
    }
    body += "</ul></body></html>";
    Response r;
    r.headers.add("Content-Type", "text/html; charset=utf-8");
    r.body = std::move(body);
    return r;
}

}  // namespace

Response dav_root(const AppState& state, const Request& request) {
    // Comes before the method check, so OPTIONS and unsupported methods need the password too.
    if (auto a = authorize_webdav(state, request.headers); !a) return dav_error_response(a.error());
    const std::string& m = request.method;
    if (m == "GET" || m == "HEAD") {
        Response r = dav_index(state);
        // HEAD builds the same page as GET and is only marked, so both start from the same headers
        // and body.
        r.head_only = m == "HEAD";
        return r;
    }
    if (m == "OPTIONS") return dav_options();
    if (m == "PROPFIND") return dav_propfind_root(state, request);
    return dav_method_not_allowed();
}

Response dav_entry(const AppState& state, const Request& request, std::string_view name, std::string_view) {
    if (auto a = authorize_webdav(state, request.headers); !a) return dav_error_response(a.error());
    const std::string& m = request.method;
    if (m == "OPTIONS") return dav_options();
    // Tested before the name is looked up, so a PUT to an unknown name gets 405 rather than 404.
    if (m != "GET" && m != "HEAD" && m != "PROPFIND") return dav_method_not_allowed();
    const ManifestEntry* entry = state.dav_entry(name);
    if (entry == nullptr) return dav_error_response(DeliveryError::unknown_object());
    if (m == "PROPFIND") {
        const std::string date = share_date(state);
        // Depth is not read here, since an entry has nothing below it, and even a single result
        // has to be wrapped in a multistatus document.
        return dav_xml_response(std::string(kDocStart) +
                                dav_response_xml("/dav/" + percent_encode_segment(name), false, entry->size,
                                                 entry->mime, date, name) +
                                std::string(kDocEnd));
    }
    return handlers::download(state, *entry, request);
}

}  // namespace kavelon_delivery::server::webdav
