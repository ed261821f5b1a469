#include <kavelon_http/transport_error.hpp>

namespace kavelon_http {

std::string TransportError::debug_string() const {
    std::string out = "TransportError { message: \"";
    for (const char c : message) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += "\" }";
    return out;
}

}  // namespace kavelon_http
