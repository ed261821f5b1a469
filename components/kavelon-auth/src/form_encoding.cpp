/*
 * Builds form text pair by pair, escaping names and values alike so that an '&' or '=' inside them
 * cannot split a pair.
 */
#include "form_encoding.hpp"

namespace kavelon_auth::detail {
namespace {

void append_encoded(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Bytes above 0x7F would be negative in a signed char and index outside HEX; 0xD0 must
        // come out as %D0.
        const auto byte = static_cast<unsigned char>(ch);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          byte == '*' || byte == '-' || byte == '.' || byte == '_';
        if (kept) {
            out += ch;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
}

}  // namespace

void append_form_pair(std::string& out, std::string_view name, std::string_view value) {
    if (!out.empty()) out += '&';
    append_encoded(out, name);
    out += '=';
    append_encoded(out, value);
}

}  // namespace kavelon_auth::detail
