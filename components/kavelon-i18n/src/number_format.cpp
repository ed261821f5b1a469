#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"

#include <charconv>
#include <cmath>

namespace i18n {

void format_int_to(std::string& out, std::int64_t value, Lang lang) {
    // The magnitude as unsigned, so the most negative value keeps its digits.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[20];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    (void)ec;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    const std::string_view separator = lang == Lang::En ? std::string_view(",") : std::string_view("\u00A0");

    if (value < 0) out.push_back('-');
    for (std::size_t j = 0; j < count; ++j) {
        if (j > 0 && (count - j) % 3 == 0) out.append(separator);
        out.push_back(digits[j]);
    }
}

std::string format_int(std::int64_t value) {
    std::string out;
    format_int_to(out, value, detail::current);
    return out;
}

void format_decimal_to(std::string& out, double value, std::uint16_t decimals, Lang lang) {
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-inf" : "inf");
        return;
    }
    // Fixed notation with a precision is exactly rounded from the binary
    // value, ties to even, and keeps the sign of negative zero. The largest
    // finite double has 309 integer digits; add sign and point.
    constexpr std::size_t max_prefix = 312;
    const std::size_t start = out.size();
    if (decimals <= 40) {
        char buffer[max_prefix + 40];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        (void)ec;
        out.append(buffer, end);
    } else {
        out.resize(start + max_prefix + decimals);
        auto [end, ec] = std::to_chars(out.data() + start, out.data() + out.size(), value,
                                       std::chars_format::fixed, static_cast<int>(decimals));
        (void)ec;
        out.resize(static_cast<std::size_t>(end - out.data()));
    }
    if (lang == Lang::Ru) {
        const auto point = out.find('.', start);
        if (point != std::string::npos) out[point] = ',';
    }
}

std::string format_decimal(double value, std::uint16_t decimals) {
    std::string out;
    format_decimal_to(out, value, decimals, detail::current);
    return out;
}

}  // namespace i18n
