/*
 * Turns one request into one response: route matches the path, checks the method and calls a
 * handler, while WebDAV paths go on with their method unchecked. Session, clock and transfer slots
 * come from AppState, and failures travel as DeliveryError until error_response renders them.
 * Pairing yields the access token that the manifest, file, zip, ack, cancel and revoke handlers
 * then demand as a Bearer header. A GET for a file or the zip takes a slot, opens a stream and
 * moves both into a guarded body; a complete send is reported to the session through on_sent.
 */
#include "kavelon_delivery/server/handlers.hpp"

#include <nlohmann/json.hpp>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/server/body.hpp"
#include "kavelon_delivery/server/pages.hpp"
#include "kavelon_delivery/server/responses.hpp"
#include "kavelon_delivery/zip_stream.hpp"
#include "kavelon_domain/json_text.hpp"

namespace kavelon_delivery::server {
namespace {

using responses::error_response;

// An empty text leaves out the content type as well, which is how route builds its bare 404 and
// 405 answers.
Response plain(unsigned status, std::string text) {
    Response r;
    r.status = status;
    if (!text.empty()) r.headers.add("content-type", "text/plain; charset=utf-8");
    r.body = std::move(text);
    return r;
}

Response no_content() {
    Response r;
    r.status = 204;
    return r;
}

// The body must already be serialized JSON. The status stays at Response's default.
Response json(std::string body) {
    Response r;
    r.headers.add("content-type", "application/json");
    r.body = std::move(body);
    return r;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers must test the
// sign before combining digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding, with "+" as a space in queries.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: in "%4" the index i + 2 is 2, equal to the size, so the text
            // is rejected instead of read past its end.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%2F", hi is 2 and lo is 15, giving byte 47, a slash. The extra step of two
            // skips the digits, and the loop's own increment passes the percent sign.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    // Checked on the finished text because one character may be spread over several escapes, as in
    // "%C3%A9", whose first byte alone is not valid UTF-8.
    if (!kavelon_base::is_valid_utf8(out)) return std::nullopt;
    return out;
}

// A missing header, a value with bytes outside visible ASCII and another scheme all give the same
// token_rejected error. The scheme is matched with its exact case and one space, so the token
// starts at offset 7.
std::expected<void, DeliveryError> authorize(const AppState& state, const Headers& headers) {
    const auto value = headers.get("authorization");
    if (!value || !is_visible_ascii(*value) || !value->starts_with("Bearer ")) {
        return std::unexpected(DeliveryError::token_rejected());
    }
    return state.session.authorize(value->substr(7), *state.clock);
}

struct PairParams {
    std::optional<std::string> token, device, name;
};

// Splits on "&" and decodes both sides of the first "=". "token=ab&&name=My+PC" gives token "ab"
// and name "My PC"; a key without "=" gets an empty value. Bad escapes or a repeated known key
// make the whole query fail.
std::optional<PairParams> parse_pair_query(std::string_view query) {
    PairParams p;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair has no "&" after it, so the rest becomes empty and ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto key = percent_decode(pair.substr(0, eq), true);
        auto value = percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!key || !value) return std::nullopt;
        std::optional<std::string>* slot = *key == "token"    ? &p.token
                                           : *key == "device" ? &p.device
                                           : *key == "name"   ? &p.name
                                                              : nullptr;
        // Unknown keys are ignored, but only after decoding, so a bad escape in one of them still
        // rejects the query.
        if (slot == nullptr) continue;
        // A slot that is already filled means a duplicate. An empty first value counts too, since
        // the optional is set.
        if (*slot) return std::nullopt;
        *slot = std::move(*value);
    }
    return p;
}

// An empty text is blank as well, because the search finds nothing in it.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

Response pair(const AppState& state, const Request& request) {
    const auto params = parse_pair_query(request.query);
    if (!params) return plain(400, "Failed to deserialize query string");
    // A missing token is passed on as an empty one, so the session decides the error and not the
    // query parser.
    const std::string token = params->token.value_or("");
    // A device parameter wins over name even when it is blank: "device=&name=Tablet" ends up as
    // "browser", not "Tablet".
    const std::optional<std::string>& chosen = params->device ? params->device : params->name;
    const std::string device = !chosen || is_blank(*chosen) ? "browser" : *chosen;
    auto access = state.session.pair(token, device, *state.clock);
    if (!access) return error_response(access.error());
    const auto& manifest = *state.session.manifest();
    const std::string fingerprint = state.session.fingerprint();
    // Both kinds of client are paired by now; the accept header only picks between the transfer
    // page and the JSON answer.
    if (responses::wants_html(request.headers)) {
        // The page saves files but never acknowledges them.
        state.session.count_whole_sends();
        Response r;
        r.headers.add("content-type", "text/html; charset=utf-8");
        r.body = pages::transfer_page(fingerprint, *access, manifest,
                                      pages::page_lang(request.headers.get("accept-language").value_or("")));
        return r;
    }
    std::string body = "{\"access_token\":";
    // Strings go through append_json_string for quoting and escaping, while the manifest is
    // already JSON and is inserted as it is.
    kavelon_domain::append_json_string(body, *access);
    body += ",\"fingerprint\":";
    kavelon_domain::append_json_string(body, fingerprint);
    body += ",\"device\":";
    kavelon_domain::append_json_string(body, device);
    body += ",\"manifest\":" + manifest.to_json() + "}";
    return json(std::move(body));
}

Response manifest(const AppState& state, const Request& request) {
    if (auto a = authorize(state, request.headers); !a) return error_response(a.error());
    return json("{\"session\":" + state.session.view(*state.clock).to_json() +
                ",\"manifest\":" + state.session.manifest()->to_json() + "}");
}

// Parameters after ";" and trailing blanks are dropped and case is ignored, so "Application/JSON ;
// charset=utf-8" passes. "application/problem+json" passes through its suffix, but "text/json"
// fails on its prefix.
bool is_json_type(std::string_view type) {
    std::string lower = kavelon_base::ascii_lower(type.substr(0, type.find(';')));
    while (!lower.empty() && (lower.back() == ' ' || lower.back() == '\t')) lower.pop_back();
    if (!lower.starts_with("application/")) return false;
    return lower == "application/json" || lower.ends_with("+json");
}

// The "id" of an IdBody, or the framework's rejection.
std::expected<std::string, Response> id_body(const Request& request) {
    const auto type = request.headers.get("content-type");
    if (!type || !is_json_type(*type)) {
        return std::unexpected(plain(415, "Expected request with `Content-Type: application/json`"));
    }
    // Counts the "id" keys of the outermost object during parsing, since the finished document
    // holds one value per key and can't show a duplicate.
    int ids = 0;
    bool top_object = false;
    nlohmann::json doc;
    try {
        // The outer object starts at depth 0 and its keys are reported at depth 1, so an "id"
        // inside a nested object is not counted. Returning true keeps every parsed value in the
        // document.
        doc = nlohmann::json::parse(request.body, [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
            if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) top_object = true;
            if (depth == 1 && top_object && event == nlohmann::json::parse_event_t::key && parsed == "id") ++ids;
            return true;
        });
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(plain(400, "Failed to parse the request body as JSON"));
    }
    const auto unusable = [] { return std::unexpected(plain(422, "Failed to deserialize the JSON body")); };
    if (doc.is_object()) {
        // Zero means the key is missing and two or more mean it is repeated; {"id":"a","id":"b"}
        // gives 2 and a 422.
        if (ids != 1) return unusable();
        const auto& id = doc["id"];
        if (!id.is_string()) return unusable();
        return id.get<std::string>();
    }
    // The struct may also be written as a sequence of its fields, so ["a"] is read like
    // {"id":"a"}.
    if (doc.is_array() && doc.size() == 1 && doc[0].is_string()) return doc[0].get<std::string>();
    return unusable();
}

// Shared by /ack and /cancel, with ack choosing the session call. The body is read before the
// token is checked, so a request with both wrong gets the 415, 400 or 422 of id_body. Success has
// no body.
Response finish(const AppState& state, const Request& request, bool ack) {
    auto id = id_body(request);
    if (!id) return std::move(id.error());
    if (auto a = authorize(state, request.headers); !a) return error_response(a.error());
    auto r = ack ? state.session.ack(*id) : state.session.cancel(*id);
    if (!r) return error_response(r.error());
    return no_content();
}

Response revoke(const AppState& state, const Request& request) {
    if (auto a = authorize(state, request.headers); !a) return error_response(a.error());
    state.session.revoke();
    return no_content();
}

// The token is checked before the lookup, so an unauthorized request gets the same answer whether
// or not the id exists.
Response file(const AppState& state, const Request& request, std::string_view id) {
    if (auto a = authorize(state, request.headers); !a) return error_response(a.error());
    const ManifestEntry* entry = state.session.find(id);
    if (entry == nullptr) return error_response(DeliveryError::unknown_object());
    return handlers::download(state, *entry, request);
}

// Used for both HEAD and GET so that their headers agree. No content length is set here; the file
// name is built from the clock at the time of the call.
Response zip_headers(const AppState& state) {
    Response r;
    r.headers.add("content-type", "application/zip");
    r.headers.add("content-disposition", "attachment; filename=\"" +
                                             responses::archive_file_name(unix_now(*state.clock)) + "\"");
    return r;
}

Response zip(const AppState& state, const Request& request) {
    if (auto a = authorize(state, request.headers); !a) return error_response(a.error());
    // HEAD sends no archive, so it takes no slot and only checks that the session is live.
    if (request.method == "HEAD") {
        if (auto live = state.session.ensure_live(*state.clock); !live) return error_response(live.error());
        Response r = zip_headers(state);
        r.head_only = true;
        return r;
    }
    auto slot = state.acquire();
    if (!slot) return error_response(slot.error());
    // Tested once the slot is held and before the stream is opened. Returning here also lets go of
    // the slot, which the local variable still owns.
    if (auto live = state.session.ensure_live(*state.clock); !live) return error_response(live.error());
    auto stream = stream_zip(state.session.manifest(), state.session.reader(), ZipMethod::Stored);
    // The slot moves in with the stream, so it is held by the body and not by this function, which
    // returns before the archive is sent.
    auto guarded = body::guarded_body(state, std::move(stream), std::move(*slot));
    Response r = zip_headers(state);
    r.stream = std::move(guarded.stream);
    r.stream_idle = guarded.idle_limit;
    // The session is captured by value, so the callback holds no reference to this function's
    // arguments.
    r.on_sent = [session = state.session] { session.sent_all_whole(); };
    return r;
}

// Refuses control characters other than tab, above all CR and LF, which would end the header line.
// Bytes from 0x80 up are allowed; the cast keeps them from turning negative and failing the first
// test where char is signed.
bool header_value_ok(std::string_view v) {
    for (const char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
    }
    return true;
}

}  // namespace

// A plus sign stays a plus in a path: "a+b%20c" becomes "a+b c".
std::optional<std::string> decode_segment(std::string_view segment) { return percent_decode(segment, false); }

// Names the routes whose handler reads its body through id_body; a new route of that kind must be
// added here as well.
bool takes_json_body(const Request& request) {
    return request.method == "POST" && (request.path == "/ack" || request.path == "/cancel");
}

namespace handlers {

// Builds status and headers without a body, for HEAD and GET alike. The plan is half open: start
// 100, end 200 of 1000 gives content-length 100 and, if partial, "bytes 100-199/1000". A partial
// plan must hold at least one byte, because its last position is written as end - 1.
Response entry_response(std::string_view mime, std::string_view name, const RangePlan& plan, bool partial) {
    if (!header_value_ok(mime)) return error_response(DeliveryError::server("response build failed"));
    Response r;
    r.status = partial ? 206 : 200;
    r.headers.add("content-type", std::string(mime));
    r.headers.add("accept-ranges", "bytes");
    r.headers.add("content-length", std::to_string(plan.end > plan.start ? plan.end - plan.start : 0));
    r.headers.add("content-disposition",
                  responses::content_disposition(name, plan.start == 0 && plan.end == plan.total));
    if (partial) {
        r.headers.add("content-range",
                      "bytes " + std::to_string(plan.start) + "-" + std::to_string(plan.end - 1) + "/" +
                          std::to_string(plan.total));
    }
    return r;
}

// The caller must already hold the slot. It is dropped on an early return and otherwise moves into
// the guarded body with the opened stream.
Response stream_entry(const AppState& state, const ManifestEntry& entry, std::optional<ByteRange> range,
                      std::shared_ptr<SlotGuard> slot) {
    auto opened = state.session.open_range(entry.id.str(), range, *state.clock);
    if (!opened) return error_response(opened.error());
    Response r = entry_response(entry.mime, entry.name, opened->plan, range.has_value());
    // entry_response gives 200 or 206 on success, so a higher status is its own error, which must
    // go out without the file's stream.
    if (r.status >= 300) return r;
    auto guarded = body::guarded_body(state, std::move(opened->stream), std::move(slot));
    r.stream = std::move(guarded.stream);
    r.stream_idle = guarded.idle_limit;
    // Only a plan that covers the entire file may count as a whole send. It is judged by the plan,
    // not by the status, so a 206 whose range spans the file counts too.
    if (opened->plan.start == 0 && opened->plan.end == opened->plan.total) {
        r.on_sent = [session = state.session, id = entry.id.str()] { session.sent_whole(id); };
    }
    return r;
}

// Resolves the range first, so a bad one is answered before a slot is taken. HEAD then stops at
// the headers and GET goes on to stream_entry.
Response download(const AppState& state, const ManifestEntry& entry, const Request& request) {
    std::optional<ByteRange> range;
    if (const auto header = request.headers.get("range")) {
        if (!is_visible_ascii(*header)) return error_response(DeliveryError::malformed_range());
        auto parsed = parse_range_header(*header, entry.size);
        if (!parsed) {
            Response r = error_response(parsed.error());
            if (parsed.error().kind() == DeliveryError::Kind::RangeNotSatisfiable) {
                r.headers.add("content-range", "bytes */" + std::to_string(entry.size));
            }
            return r;
        }
        range = *parsed;
    }
    if (request.method == "HEAD") {
        auto plan = state.session.head_range(entry.id.str(), range, *state.clock);
        if (!plan) return error_response(plan.error());
        Response r = entry_response(entry.mime, entry.name, *plan, range.has_value());
        r.head_only = true;
        return r;
    }
    auto slot = state.acquire();
    if (!slot) return error_response(slot.error());
    return stream_entry(state, entry, range, std::move(*slot));
}

}  // namespace handlers

Response route(const AppState& state, const Request& request) {
    const std::string& path = request.path;
    const std::string& m = request.method;
    const bool get = m == "GET" || m == "HEAD";
    // Takes the handler as a callable so that nothing in it runs when the method is refused.
    const auto only = [&](bool allowed, auto&& run) -> Response {
        if (!allowed) return plain(405, "");
        return run();
    };
    if (path == "/") {
        return only(get, [&] {
            Response r;
            r.headers.add("content-type", "text/html; charset=utf-8");
            r.body = pages::index_page(pages::page_lang(request.headers.get("accept-language").value_or("")));
            return r;
        });
    }
    if (path == "/healthz") return only(get, [] { return plain(200, "ok"); });
    if (path == "/pair") return only(get, [&] { return pair(state, request); });
    if (path == "/manifest") return only(get, [&] { return manifest(state, request); });
    if (path == "/zip") return only(get, [&] { return zip(state, request); });
    if (path == "/ack") return only(m == "POST", [&] { return finish(state, request, true); });
    if (path == "/cancel") return only(m == "POST", [&] { return finish(state, request, false); });
    if (path == "/revoke") return only(m == "POST", [&] { return revoke(state, request); });
    if (path == "/dav" || path == "/dav/") return webdav::dav_root(state, request);
    constexpr std::string_view kFiles = "/files/";
    constexpr std::string_view kDav = "/dav/";
    for (const std::string_view prefix : {kFiles, kDav}) {
        if (!path.starts_with(prefix)) continue;
        const std::string_view raw = std::string_view(path).substr(prefix.size());
        // Tested on the raw text, so an escaped "%2F" stays within one segment while a real slash
        // leads to the 404 below. An empty segment here can only come from "/files/", as "/dav/"
        // was matched above.
        if (raw.empty() || raw.find('/') != std::string_view::npos) break;
        const auto segment = decode_segment(raw);
        if (prefix == kFiles) {
            // The decoding result is looked at inside the callable, so a wrong method on a badly
            // escaped file path gives 405, not 400.
            return only(get, [&] {
                if (!segment) return plain(400, "Invalid URL");
                return file(state, request, *segment);
            });
        }
        if (!segment) return plain(400, "Invalid URL");
        return webdav::dav_entry(state, request, *segment, raw);
    }
    return plain(404, "");
}

}  // namespace kavelon_delivery::server
