#pragma once
// Validation failure of a domain value, with a fixed English text.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelon_domain {

enum class DomainErrorKind : std::uint8_t {
    Empty,              // detail: the name of the empty field
    InvalidRemotePath,  // detail: the reason
    InvalidAlbumName,   // detail: the reason
    InvalidTagName,     // detail: the reason
};

struct DomainError {
    DomainErrorKind kind;
    std::string detail;

    static DomainError empty(std::string_view field) { return {DomainErrorKind::Empty, std::string(field)}; }
    static DomainError invalid_remote_path(std::string_view reason) {
        return {DomainErrorKind::InvalidRemotePath, std::string(reason)};
    }
    static DomainError invalid_album_name(std::string_view reason) {
        return {DomainErrorKind::InvalidAlbumName, std::string(reason)};
    }
    static DomainError invalid_tag_name(std::string_view reason) {
        return {DomainErrorKind::InvalidTagName, std::string(reason)};
    }

    // `field` for Empty, `reason` for the others.
    const std::string& field() const { return detail; }
    const std::string& reason() const { return detail; }

    // "remote path must not be empty", "invalid album name: …", …
    std::string message() const;

    friend bool operator==(const DomainError&, const DomainError&) = default;
};

}  // namespace kavelon_domain
