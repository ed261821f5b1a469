#include "zip_time.hpp"

#include <algorithm>
#include <ctime>
#include <limits>

namespace kavelon_delivery {

namespace {

// The DOS epoch in local time, so both forms of an unknown time agree.
std::uint32_t local_dos_epoch() {
    std::tm epoch{};
    epoch.tm_year = 80;
    epoch.tm_mday = 1;
    epoch.tm_isdst = -1;
    const std::time_t t = std::mktime(&epoch);
    return t < 0 ? 0 : static_cast<std::uint32_t>(t);
}

// Wide, as a local year may be past what an int holds; a time the C
// library cannot break down at all lies past one end of any year.
std::int64_t local_year(std::int64_t unix_seconds, std::tm& local) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    if (::localtime_r(&seconds, &local) != nullptr) return std::int64_t{local.tm_year} + 1900;
    return unix_seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

ZipTime zip_time(std::optional<std::int64_t> unix_seconds) {
    ZipTime t;
    if (!unix_seconds) {
        t.unix_time = local_dos_epoch();
        return t;
    }
    t.unix_time = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(*unix_seconds, 0, std::numeric_limits<std::int32_t>::max()));
    std::tm local{};
    const std::int64_t year = local_year(*unix_seconds, local);
    if (year < 1980) return t;
    if (year > 2107) {
        t.dos_date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        t.dos_time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return t;
    }
    t.dos_date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // A leap second reads as 59.
    t.dos_time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                            (std::min(local.tm_sec, 59) / 2));
    return t;
}

}  // namespace kavelon_delivery
