/*
 * Turns delivery errors, file names and Unix times into parts of HTTP responses: status codes,
 * JSON error bodies, escaped text, header values and dates. Errors go through status_of to pick
 * the code, names through one of the encoders depending on where they will be written, and times
 * through civil_of, which splits them in UTC. The functions share no state and build each result
 * from their arguments alone.
 */
#include "kavelon_delivery/server/responses.hpp"

#include <fmt/format.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/json_text.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_delivery::server::responses {
namespace {

// One UTC instant split into fields. http_date uses weekday directly as an index and month less
// one, so weekday must stay in 0..6 and month in 1..12.
struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second, weekday;  // weekday 0 = Monday
};

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: floor_div(-1, 86400) is 0 - 1 = -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Rounding the day count down keeps secs within 0..86399 for times before 1970 as well: t = -1
// gives day -1 and second 86399, which is 23:59:59.
Civil civil_of(std::int64_t t) {
    const std::int64_t days = floor_div(t, 86400);
    const std::int64_t secs = t - days * 86400;
    const auto date = kavelon_domain::civil::civil_from_days(days);
    // Adding 7 keeps the value from going negative before the cast, and 3 is Thursday when Monday
    // is 0. Day 0 gives 10 % 7 = 3, and day -1 gives 9 % 7 = 2, a Wednesday.
    const auto weekday = static_cast<unsigned>(((days % 7) + 7 + 3) % 7);  // 1970-01-01 was a Thursday
    return {date.year, date.month, date.day, static_cast<unsigned>(secs / 3600), static_cast<unsigned>(secs / 60 % 60),
            static_cast<unsigned>(secs % 60), weekday};
}

// The characters RFC 5987 lets an extended header value carry unescaped. The percent sign is not
// among them, so a literal one in a name is encoded and cannot be read as an escape.
constexpr bool is_attr_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The parameter has to be unsigned: a negative char would shift to a negative index into kHex.
// Byte 0xC3 is appended as %C3.
void append_hex(std::string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

unsigned status_of(const DeliveryError& error) {
    using K = DeliveryError::Kind;
    switch (error.kind()) {
        case K::TokenRejected: return 401;
        case K::SessionExpired:
        case K::SessionRevoked: return 410;
        case K::UnknownObject: return 404;
        case K::RangeNotSatisfiable: return 416;
        case K::MalformedRange: return 400;
        case K::StateConflict: return 409;
        case K::Server:
            // Server errors are told apart by their exact text. AppState::acquire creates "busy",
            // so changing the word there alone would turn its 429 into a 500.
            if (error.text() == "busy") return 429;
            if (error.text() == "timeout") return 408;
            return 500;
        default: return 500;
    }
}

Response error_response(const DeliveryError& error) {
    Response r;
    r.status = status_of(error);
    r.headers.add("content-type", "application/json");
    r.body = "{\"error\":";
    // No quotes are written around the value here, so append_json_string has to supply them along
    // with the escaping.
    kavelon_domain::append_json_string(r.body, error.to_string());
    r.body += '}';
    return r;
}

bool wants_html(const Headers& headers) {
    const auto accept = headers.get("accept");
    // A missing Accept header counts as no. The search is for a substring, so text/html is found
    // anywhere in a list of types.
    return accept && is_visible_ascii(*accept) && accept->find("text/html") != std::string_view::npos;
}

// Escapes both kinds of quote, so the result fits in attribute values as well as in text. The
// input is read once and the output never reread, so the ampersands added here are not escaped
// again.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Writes the name twice: a plain ASCII fallback in quotes, and the exact bytes percent-encoded in
// the extended form. A name of é.jpg gives _.jpg in the first and %C3%A9.jpg in the second.
std::string content_disposition(std::string_view name, bool inline_) {
    std::string fallback;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto step = kavelon_base::decode_utf8(name, pos);
        // The loop ends only because each step moves pos forward, so decode_utf8 has to report a
        // length above zero for malformed bytes too.
        pos += step.length;
        if (kavelon_base::is_control_char(step.ch)) continue;
        // A quote would end the quoted string early and a backslash would start an escape inside
        // it, so both are replaced.
        if (step.ch == '"' || step.ch == '\\') {
            fallback += '_';
        } else if (step.ch >= 0x80 || !step.valid) {
            fallback += '_';
        } else {
            fallback += static_cast<char>(step.ch);
        }
    }
    // Reached for an empty name and for one made up only of control characters, which the loop
    // drops without a substitute.
    if (fallback.empty()) fallback = "photo";
    std::string encoded;
    // Goes byte by byte over the original name, so control characters dropped from the fallback
    // survive here as escapes, a newline as %0A.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (is_attr_char(u)) {
            encoded += c;
        } else {
            append_hex(encoded, u);
        }
    }
    if (name.empty()) encoded = "photo";
    return std::string(inline_ ? "inline" : "attachment") + "; filename=\"" + fallback + "\"; filename*=UTF-8''" +
           encoded;
}

// Leaves only the unreserved characters of RFC 3986 as they are. A slash becomes %2F, so a name
// stays one path segment, and the output holds nothing that HTML or XML would need escaped, which
// is why the WebDAV pages insert it directly.
std::string percent_encode_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (const char c : segment) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += c;
        } else {
            append_hex(out, u);
        }
    }
    return out;
}

// Uses UTC and puts hyphens in the time, since colons are not allowed in file names on Windows.
// Zero gives kavelon-1970-01-01_00-00-00.zip.
std::string archive_file_name(std::int64_t unix_seconds) {
    const Civil c = civil_of(unix_seconds);
    return fmt::format("kavelon-{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.zip", c.year, c.month, c.day, c.hour, c.minute,
                       c.second);
}

// Day and month names are fixed English tables because HTTP dates must not follow the locale. Zero
// gives Thu, 01 Jan 1970 00:00:00 GMT.
std::string http_date(std::int64_t unix_seconds) {
    static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Civil c = civil_of(unix_seconds);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[c.weekday], c.day, kMonths[c.month - 1], c.year,
                       c.hour, c.minute, c.second);
}

}  // namespace kavelon_delivery::server::responses
