/*
 * Turns a sign-in token into JSON and back, judges its expiry and prints it with both token values
 * masked. Reading accepts either an object or a four-element array, and both forms go through the
 * same per-member reader, so the order of the names, the member indexes and the array positions
 * must agree. The file also turns a token store failure into a translatable message.
 */
#include "kavelon_domain/oauth_token.hpp"

#include <limits>
#include <ostream>

#include "kavelon_domain/json_text.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_domain {
namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonKind;
using kavelon_base::JsonReader;

// A false from take_null can mean either another value or a failed reader, so ok() is checked
// before a string is read. A null clears whatever the output held.
bool read_optional_string(JsonReader& r, std::optional<std::string>& out) {
    if (r.take_null()) {
        out.reset();
        return true;
    }
    if (!r.ok()) return false;
    std::string value;
    if (!r.read_string(value)) return false;
    out = std::move(value);
    return true;
}

// The index is a position in kNames for an object and the element position for an array.
// Reordering the cases without kNames would load values into the wrong members.
bool read_member(JsonReader& r, OAuthToken& t, std::size_t index) {
    switch (index) {
        case 0: return r.read_string(t.access_token);
        case 1: return read_optional_string(r, t.refresh_token);
        case 2: return read_timestamp(r, t.expires_at);
        default: return read_optional_string(r, t.scope);
    }
}

constexpr std::string_view kNames[] = {"access_token", "refresh_token", "expires_at", "scope"};

bool read_token(JsonReader& r, OAuthToken& t) {
    const auto kind = r.peek();
    if (!kind) return false;
    if (*kind == JsonKind::Array) {
        if (!r.begin_array("struct OAuthToken")) return false;
        std::size_t count = 0;
        while (r.next_element()) {
            // Checked before the element is read: with four members already stored, a fifth
            // element fails here instead of reaching the default case and overwriting scope.
            if (count == std::size(kNames)) {
                return r.fail("invalid length 5, expected fewer elements in array");
            }
            if (!read_member(r, t, count)) return false;
            ++count;
        }
        if (!r.ok()) return false;
        if (count < std::size(kNames)) {
            return r.fail(fmt::format("invalid length {}, expected struct OAuthToken with 4 elements", count));
        }
        return true;
    }
    // Only index 0, access_token, is required in an object; the other three may be left out and
    // then stay empty. The array form is stricter and needs all four elements, with null for an
    // absent one.
    FieldSet fields(kNames);
    return kavelon_base::read_object(r, "struct OAuthToken", fields,
                                     [&](std::size_t i) { return read_member(r, t, i); }) &&
           fields.require(r, {0});
}

// Shows whether a token is present without writing any of its characters.
void append_hidden(std::string& out, const std::optional<std::string>& token) {
    if (token) {
        out += "Some(";
        out += kTokenPlaceholder;
        out += ')';
    } else {
        out += "None";
    }
}

}  // namespace

// A token without an expiry time never counts as expired. The margin makes it expire early: with
// now 1000, margin 60 and expiry 1060 the deadline is 1060, and equality already counts as
// expired.
bool OAuthToken::is_expired_at(Timestamp now, std::int64_t margin_seconds) const {
    if (!expires_at) return false;
    std::int64_t deadline = 0;
    // A sum outside 64 bits is clamped to the end it overflowed towards, so a huge positive margin
    // gives the latest deadline instead of wrapping to a negative one.
    if (__builtin_add_overflow(now.seconds, margin_seconds, &deadline)) {
        deadline = margin_seconds > 0 ? std::numeric_limits<std::int64_t>::max()
                                      : std::numeric_limits<std::int64_t>::min();
    }
    return deadline >= expires_at->seconds;
}

std::string OAuthToken::to_json() const {
    std::string out;
    // Only a size estimate; escaping may make the strings longer, and the output then grows as
    // usual.
    out.reserve(96 + access_token.size() + (refresh_token ? refresh_token->size() : 0) +
                (scope ? scope->size() : 0));
    const auto optional_string = [&](const std::optional<std::string>& v) {
        if (v) {
            append_json_string(out, *v);
        } else {
            out += "null";
        }
    };
    out += "{\"access_token\":";
    append_json_string(out, access_token);
    out += ",\"refresh_token\":";
    optional_string(refresh_token);
    out += ",\"expires_at\":";
    append_timestamp_json(out, expires_at);
    out += ",\"scope\":";
    optional_string(scope);
    out += '}';
    return out;
}

std::expected<OAuthToken, kavelon_base::JsonError> OAuthToken::from_json(std::string_view text) {
    JsonReader r(text);
    // Switched off before the first read, because the text holds tokens and the reader's error is
    // handed to the caller.
    r.set_echo_strings(false);
    OAuthToken token;
    if (!read_token(r, token) || !r.finish()) return std::unexpected(r.error());
    return token;
}

// Scope is printed in full, as a quoted JSON string; the access and refresh tokens are not.
std::string OAuthToken::debug_string() const {
    std::string out = "OAuthToken { access_token: ";
    out += kTokenPlaceholder;
    out += ", refresh_token: ";
    append_hidden(out, refresh_token);
    out += ", expires_at: ";
    if (expires_at) {
        out += fmt::format("Some({})", expires_at->seconds);
    } else {
        out += "None";
    }
    out += ", scope: ";
    if (scope) {
        out += "Some(";
        append_json_string(out, *scope);
        out += ')';
    } else {
        out += "None";
    }
    out += " }";
    return out;
}

std::ostream& operator<<(std::ostream& os, const OAuthToken& token) { return os << token.debug_string(); }

i18n::Message TokenStoreError::message() const {
    namespace k = i18n::keys;
    const auto with_cause = [this](i18n::Key key) { return i18n::Message(key, {{"cause", i18n::Arg::said(cause)}}); };
    switch (kind) {
        case Kind::Read: return with_cause(k::could_not_read_the_sign_in_token_cause);
        case Kind::Save: return with_cause(k::could_not_save_the_sign_in_token_cause);
        case Kind::Clear: return with_cause(k::could_not_remove_the_sign_in_token_cause);
    }
    return {};
}

}  // namespace kavelon_domain
