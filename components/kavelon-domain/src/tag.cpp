/*
 * Turns text into a tag path with one canonical spelling, and reads the number back out of
 * counter-made tag ids. Parsing trims the text, scans all of it for control characters, then
 * rebuilds the path segment by segment, so no empty, `.` or `..` segment survives. The stored name
 * keeps its case; only normalized folds it.
 */
#include "kavelon_domain/tag.hpp"

#include <charconv>
#include <vector>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "segments.hpp"

namespace kavelon_domain {

std::expected<TagName, DomainError> TagName::parse(std::string_view text) {
    // Trimming comes before the control character scan, so a tab or newline at either edge is
    // dropped instead of refused.
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::unexpected(DomainError::empty("tag name"));
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const kavelon_base::Utf8Step step = kavelon_base::decode_utf8(trimmed, pos);
        if (kavelon_base::is_control_char(step.ch)) {
            return std::unexpected(DomainError::invalid_tag_name("control characters are not allowed"));
        }
        pos += step.length;
    }
    std::string out;
    out.reserve(trimmed.size());
    detail::Segments segments(trimmed, '/');
    std::string_view piece;
    while (segments.next(piece)) {
        const std::string_view seg = kavelon_base::trim_white_space(piece);
        if (seg.empty())
            return std::unexpected(DomainError::invalid_tag_name("path segments cannot be empty"));
        if (seg == "." || seg == "..") {
            return std::unexpected(DomainError::invalid_tag_name("path segments cannot be `.` or `..`"));
        }
        if (!out.empty()) out.push_back('/');
        out += seg;
    }
    return TagName(std::move(out));
}

std::optional<std::uint64_t> TagId::counter_number() const {
    std::string_view id = text_;
    if (!id.starts_with("tag-")) return std::nullopt;
    std::string_view digits = id.substr(4);
    // from_chars takes no plus sign, so one is removed here: "tag-+7" gives 7, "tag-++7" gives
    // nullopt.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Overflow sets ec, and trailing text leaves end short of the last digit position, as in
    // "tag-7x".
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

std::string TagName::normalized() const { return kavelon_base::to_lower(text_); }

}  // namespace kavelon_domain
