/*
 * Turns EXIF date text of the form "YYYY:MM:DD HH:MM:SS" into a count of seconds, with no time
 * zone applied. The text is split at the space and the colons, each piece must be a complete
 * number, and the ranges are checked before the arithmetic. Any failure gives nullopt.
 */
#include <charconv>

#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/timestamp.hpp"
#include "kavelon_image/metadata.hpp"

namespace kavelon_image::datetime {

namespace {

// Decimal digits with an optional leading sign; nothing else, never empty.
template <class T>
std::optional<T> read_number(std::string_view text, bool allow_minus) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // from_chars does not accept a plus sign, so it is removed here; the digit test then stops
    // "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || !is_digit(text.front())) return std::nullopt;
    } else if (!text.empty() && text.front() == '-') {
        if (!allow_minus || text.size() < 2 || !is_digit(text[1])) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters are an error, so "12a" is refused and not read as 12.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Exactly three ':'-separated pieces.
bool split3(std::string_view text, std::string_view (&out)[3]) {
    for (int i = 0; i < 2; ++i) {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) return false;
        out[i] = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    if (text.find(':') != std::string_view::npos) return false;
    out[2] = text;
    return true;
}

// Beyond this the seconds since the epoch no longer fit in 64 bits.
constexpr std::int64_t kMaxAbsYear = 100'000'000'000;

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    return kavelon_domain::civil::days_from_civil(year, month, day);
}

std::optional<std::int64_t> parse_exif_datetime(std::string_view text) {
    text = kavelon_base::trim_white_space(text);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);

    // Only the first space separates; a second one stays in the hour piece, where read_number
    // refuses it.
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view date[3], time[3];
    if (!split3(text.substr(0, space), date) || !split3(text.substr(space + 1), time)) return std::nullopt;

    const auto year = read_number<std::int64_t>(date[0], true);
    const auto month = read_number<std::uint32_t>(date[1], false);
    const auto day = read_number<std::uint32_t>(date[2], false);
    const auto hour = read_number<std::uint32_t>(time[0], false);
    const auto minute = read_number<std::uint32_t>(time[1], false);
    const auto second = read_number<std::uint32_t>(time[2], false);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // A year is at most about 31.6 million seconds, so this limit gives about 3.2e18, below the
    // 64-bit maximum of about 9.2e18.
    if (*year > kMaxAbsYear || *year < -kMaxAbsYear) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > kavelon_domain::civil::days_in_month(*year, *month)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (*hour >= 24 || *minute >= 60 || *second >= 61) return std::nullopt;
    // A time of 01:02:03 adds 3600 + 120 + 3 = 3723 to the day's start.
    return days_from_civil(*year, *month, *day) * 86'400 + std::int64_t{*hour} * 3'600 +
           std::int64_t{*minute} * 60 + *second;
}

}  // namespace kavelon_image::datetime
