#pragma once
// Photo identity, the attributes that recognise a moved photo, and the
// stored JSON form of a list of photo ids.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_base/json_reader.hpp"

namespace kavelon_domain {

// The identity of one photo; its text is the photo's key text. Ordered
// byte-wise.
class PhotoId {
public:
    PhotoId() = default;
    explicit PhotoId(std::string text) : text_(std::move(text)) {}
    explicit PhotoId(std::string_view text) : text_(text) {}
    explicit PhotoId(const char* text) : text_(text) {}

    const std::string& text() const { return text_; }
    std::string_view view() const { return text_; }

    friend bool operator==(const PhotoId&, const PhotoId&) = default;
    friend std::strong_ordering operator<=>(const PhotoId& a, const PhotoId& b) {
        return a.text_.compare(b.text_) <=> 0;
    }

private:
    std::string text_;
};

// Recognises a photo after it moved to another folder or key.
struct MediaFingerprint {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since 1970-01-01 UTC
    std::string name;           // last path component

    friend bool operator==(const MediaFingerprint&, const MediaFingerprint&) = default;
};

// Compact JSON array of strings: `["a","b"]`, "[]" when empty.
std::string photo_ids_to_json(std::span<const PhotoId> ids);

// Reads a photo-id list (ids are not validated as keys). Any other JSON
// shape, a non-string element or trailing characters is the reader's error
// with its line and column; nothing read so far is returned then.
std::expected<std::vector<PhotoId>, kavelon_base::JsonError> photo_ids_from_json(std::string_view text);

}  // namespace kavelon_domain

template <>
struct std::hash<kavelon_domain::PhotoId> {
    std::size_t operator()(const kavelon_domain::PhotoId& id) const noexcept {
        return std::hash<std::string_view>{}(id.view());
    }
};
