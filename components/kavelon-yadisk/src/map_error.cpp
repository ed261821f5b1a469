/*
 * Turns a failed HTTP answer into the error shown to the user. 401 and 403 become an unauthorized
 * error without a look at the body. For other statuses the body is first read as a JSON error
 * object, and if that gives no text, its trimmed and shortened raw text is used.
 */
#include "kavelon_base/json_reader.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_yadisk::api {
namespace {

// A proxy's page can be megabytes; the user reads a status line.
constexpr std::size_t kMaxBodyChars = 500;

// The positions matter: they index the fields array in service_message and the order of preference
// there.
constexpr std::string_view kErrorNames[] = {"message", "description", "error"};

std::optional<std::string> service_message(std::string_view body) {
    kavelon_base::JsonReader r(body);
    std::optional<std::string> fields[3];
    kavelon_base::FieldSet set(kErrorNames);
    const bool read = kavelon_base::read_object(r, "struct ApiError", set, [&](std::size_t i) {
        // A null counts as an absent member, so the next name in the order gets its turn.
        if (r.take_null()) {
            fields[i].reset();
            return true;
        }
        return r.ok() && r.read_string(fields[i].emplace());
    });
    // Broken JSON, or text after the object, drops the fields already read, and the caller falls
    // back to the raw body.
    if (!read || !r.finish()) return std::nullopt;
    // Prefers description, then message, then error. An empty string still counts as present.
    for (const std::size_t i : {1u, 0u, 2u}) {
        if (fields[i]) return std::move(fields[i]);
    }
    return std::nullopt;
}

std::string body_text(std::string_view body) {
    const std::string_view trimmed = kavelon_base::trim_white_space(body);
    std::string out;
    std::size_t pos = 0;
    // Counts decoded characters, not bytes, so the cut can't split a multi-byte character.
    for (std::size_t chars = 0; pos < trimmed.size() && chars < kMaxBodyChars; ++chars) {
        const kavelon_base::Utf8Step step = kavelon_base::decode_utf8(trimmed, pos);
        if (step.valid) {
            out.append(trimmed.substr(pos, step.length));
        } else {
            // An invalid sequence becomes one replacement character, which keeps the result valid
            // UTF-8.
            kavelon_base::append_utf8(out, kavelon_base::kReplacementChar);
        }
        pos += step.length;
    }
    if (pos < trimmed.size()) out += "…";
    return out;
}

}  // namespace

RepositoryError map_error(std::uint16_t status, std::string_view body) {
    if (status == 401 || status == 403) return RepositoryError::unauthorized();
    auto message = service_message(body);
    return RepositoryError::api(status, message ? std::move(*message) : body_text(body));
}

}  // namespace kavelon_yadisk::api
