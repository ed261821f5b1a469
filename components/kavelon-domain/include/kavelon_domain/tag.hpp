#pragma once
// The tag vocabulary: ids, validated hierarchical names and colours.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kavelon_domain/domain_error.hpp"

namespace kavelon_domain {

class TagId {
public:
    TagId() = default;
    explicit TagId(std::string text) : text_(std::move(text)) {}
    // "tag-" followed by the counter.
    static TagId from_counter(std::uint64_t counter) { return TagId("tag-" + std::to_string(counter)); }

    const std::string& text() const { return text_; }
    // n of an id "tag-n" (digits, optional leading '+', fits 64 bits);
    // nothing for any other id.
    std::optional<std::uint64_t> counter_number() const;

    friend bool operator==(const TagId&, const TagId&) = default;
    friend std::strong_ordering operator<=>(const TagId& a, const TagId& b) {
        return a.text_.compare(b.text_) <=> 0;
    }

private:
    std::string text_;
};

// A path of "/"-separated segments, each trimmed and non-empty ("Семья/Дети").
class TagName {
public:
    static std::expected<TagName, DomainError> parse(std::string_view text);

    const std::string& text() const { return text_; }
    // The Unicode lower-case form; names with equal forms are one tag.
    std::string normalized() const;

    friend bool operator==(const TagName&, const TagName&) = default;

private:
    explicit TagName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

struct TagColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const TagColor&, const TagColor&) = default;
};

struct Tag {
    TagId id;
    TagName name;
    TagColor color;
    std::uint32_t sort_order = 0;  // place in the export order, lower first
    bool exported = true;
    friend bool operator==(const Tag&, const Tag&) = default;
};

}  // namespace kavelon_domain

template <>
struct std::hash<kavelon_domain::TagId> {
    std::size_t operator()(const kavelon_domain::TagId& id) const noexcept {
        return std::hash<std::string_view>{}(id.text());
    }
};
