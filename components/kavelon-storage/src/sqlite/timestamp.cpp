/*
 * Turns seconds since the Unix epoch into UTC text of fixed width, and supplies the current time
 * in that form. now_time_text reads the system clock, raises a negative reading to 0 and passes it
 * to timestamp_to_text, which refuses years outside 0000 to 9999 so that four digits suffice.
 */
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "kavelon_storage/sqlite.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage::sqlite {

std::optional<std::string> timestamp_to_text(std::int64_t seconds) {
    constexpr std::int64_t kMin = -62167219200;  // 0000-01-01T00:00:00Z
    constexpr std::int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
    if (seconds < kMin || seconds > kMax) return std::nullopt;
    // Rounds down, where plain division rounds toward zero: -1 gives day -1 and second 86399, that
    // is 1969-12-31T23:59:59Z.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t secs = seconds - days * 86400;
    // Civil date from a day count (proleptic Gregorian), era-based.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so a leap day ends the year. Day 0 gives doy 306, mp 10, then
    // January 1, 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, secs / 3600, secs / 60 % 60,
                       secs % 60);
}

std::string now_time_text() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    return timestamp_to_text(seconds).value_or(std::string());
}

}  // namespace kavelon_storage::sqlite
