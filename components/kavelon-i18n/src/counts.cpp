/*
 * Chooses the plural form for a count and the unit for a byte size, and leaves the wording to the
 * text table.
 */
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

#include "internal.hpp"
#include "kavelon_i18n/message.hpp"

namespace i18n {

Key plural_form(const PluralKeys& keys, std::int64_t count, Lang lang) {
    // Negating as unsigned also gives the lowest int64 its magnitude, 2^63.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    if (lang == Lang::En) return n == 1 ? keys.one : keys.many;
    const std::uint64_t last = n % 10;
    const std::uint64_t tens = n % 100;
    // The last two digits guard the teens: 21 takes `one` and 22 `few`, but 11 and 12 take `many`.
    if (last == 1 && tens != 11) return keys.one;
    if (last >= 2 && last <= 4 && (tens < 12 || tens > 14)) return keys.few;
    return keys.many;
}

std::string tr_plural(const PluralKeys& keys, std::int64_t count) {
    return tr_format(plural_form(keys, count, detail::current), {{"count", Arg::integer(count)}});
}

Message size_message(std::uint64_t bytes) {
    constexpr double KIB = 1024.0;
    const auto value = static_cast<double>(bytes);
    if (bytes < 1024) return Message(keys::bytes_b, {{"bytes", Arg::integer(static_cast<std::int64_t>(bytes))}});
    // The unit is chosen before rounding, so 1536 bytes read 1.5 KB, but 1048575 read 1024.0 KB,
    // not 1.0 MB.
    if (bytes < 1024 * 1024) return Message(keys::arg0_kb, {{"arg0", Arg::decimal(value / KIB, 1)}});
    if (bytes < 1024 * 1024 * 1024) return Message(keys::arg0_mb, {{"arg0", Arg::decimal(value / (KIB * KIB), 1)}});
    return Message(keys::arg0_gb, {{"arg0", Arg::decimal(value / (KIB * KIB * KIB), 2)}});
}

std::string format_size(std::uint64_t bytes) { return size_message(bytes).str(); }

}  // namespace i18n
