/*
 * Turns a Range header with a single byte range into a half-open ByteRange clipped to the body's
 * length. Text that does not parse gives a malformed error, while a well-formed range that selects
 * no byte gives a not-satisfiable error carrying the length.
 */
#include "kavelon_delivery/range.hpp"

#include <limits>
#include <optional>

#include "kavelon_base/unicode.hpp"

namespace kavelon_delivery {
namespace {

using kavelon_base::trim_white_space;

// An optional "+" then digits only, within 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the next step cannot wrap past 64 bits.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::expected<ByteRange, DeliveryError> parse_range_header(std::string_view header, std::uint64_t length) {
    header = trim_white_space(header);
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return std::unexpected(DeliveryError::malformed_range());
    std::string_view rest = header.substr(kUnit.size());
    // A list of several ranges is refused as a whole.
    if (rest.find(',') != std::string_view::npos) return std::unexpected(DeliveryError::malformed_range());
    rest = trim_white_space(rest);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::unexpected(DeliveryError::malformed_range());
    if (length == 0) return std::unexpected(DeliveryError::range_not_satisfiable(0));
    const std::string_view first = trim_white_space(rest.substr(0, dash));
    const std::string_view second = trim_white_space(rest.substr(dash + 1));
    if (first.empty()) {
        const auto n = decimal(second);
        if (!n) return std::unexpected(DeliveryError::malformed_range());
        if (*n == 0) return std::unexpected(DeliveryError::range_not_satisfiable(length));
        // A suffix range counts from the end: with length 1000, "-200" gives 800 to 1000, and
        // "-5000" gives the whole body.
        return ByteRange{*n > length ? 0 : length - *n, length};
    }
    const auto a = decimal(first);
    if (!a) return std::unexpected(DeliveryError::malformed_range());
    // Checked before the end is parsed, so a start past the body is reported as such whatever
    // follows the dash.
    if (*a >= length) return std::unexpected(DeliveryError::range_not_satisfiable(length));
    if (second.empty()) return ByteRange{*a, length};
    const auto b = decimal(second);
    if (!b || *b < *a) return std::unexpected(DeliveryError::malformed_range());
    // The header's end is inclusive and ByteRange's is not, so "0-99" ends at 100. The largest
    // value stays as it is, because adding one would wrap to zero.
    const std::uint64_t past = *b == std::numeric_limits<std::uint64_t>::max() ? *b : *b + 1;
    return ByteRange{*a, past < length ? past : length};
}

}  // namespace kavelon_delivery
