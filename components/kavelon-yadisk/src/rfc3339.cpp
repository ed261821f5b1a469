/*
 * Parses an RFC 3339 date and time into seconds since the Unix epoch, or nullopt when the text
 * does not match. A Cursor walks the text once from left to right, the offset is read last, and
 * the whole text must be used up. Ranges are checked only after the shape has matched.
 */
#include <cstdint>

#include "kavelon_domain/timestamp.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_yadisk::api {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Reads exactly count digits. On failure the position stays where it was, though out may have
    // been overwritten.
    bool digits(std::size_t count, std::uint32_t& out) {
        // pos_ never passes the end, so this subtraction can't wrap.
        if (text_.size() - pos_ < count) return false;
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + static_cast<std::uint32_t>(c - '0');
        }
        pos_ += count;
        return true;
    }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool take_either(char a, char b) { return take(a) || take(b); }
    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The seconds of "±HH:MM" or "Z" east of UTC.
bool read_offset(Cursor& c, std::int64_t& out) {
    if (c.take_either('Z', 'z')) {
        out = 0;
        return true;
    }
    int sign = 0;
    if (c.take('+')) {
        sign = 1;
    } else if (c.take('-')) {
        sign = -1;
    } else {
        return false;
    }
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    // The colon is required, so "+0300" fails.
    if (!c.digits(2, hours) || !c.take(':') || !c.digits(2, minutes) || hours > 23 || minutes > 59) return false;
    // The cast comes before the sign is applied; multiplying the unsigned sum by -1 would wrap.
    // "-00:30" gives -1800.
    out = sign * static_cast<std::int64_t>(hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    Cursor c(text);
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    if (!c.digits(4, year) || !c.take('-') || !c.digits(2, month) || !c.take('-') || !c.digits(2, day) ||
        !c.take_either('T', 't') || !c.digits(2, hour) || !c.take(':') || !c.digits(2, minute) || !c.take(':') ||
        !c.digits(2, second)) {
        return std::nullopt;
    }
    if (c.take('.')) {
        if (!c.digits(1, fraction)) return std::nullopt;
        // Digits after the first are read and dropped, so 07:00:00.999 counts as 07:00:00. The
        // loop ends because a failed read doesn't move the cursor.
        while (c.digits(1, fraction)) {
        }
    }
    std::int64_t offset = 0;
    if (!read_offset(c, offset) || !c.at_end()) return std::nullopt;
    using namespace kavelon_domain::civil;
    // 60 is a leap second; it counts as the next second's start.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(year, month, day);
    // Local time minus its offset is UTC: 10:00 at +03:00 is 36000 - 10800 = 25200, that is 07:00.
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

}  // namespace kavelon_yadisk::api
