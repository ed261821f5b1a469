#pragma once
// The refusal of a tag catalogue change.

#include <cstdint>
#include <optional>
#include <string>

#include "kavelon_domain/domain_error.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_tags {

enum class TagErrorKind : std::uint8_t { InvalidName, DuplicateName, UnknownTag };

struct TagError {
    TagErrorKind kind = TagErrorKind::UnknownTag;
    // InvalidName only: why the name was refused.
    std::optional<kavelon_domain::DomainError> reason;

    static TagError invalid_name(kavelon_domain::DomainError why) {
        return {TagErrorKind::InvalidName, std::move(why)};
    }
    static TagError duplicate_name() { return {TagErrorKind::DuplicateName, std::nullopt}; }
    static TagError unknown_tag() { return {TagErrorKind::UnknownTag, std::nullopt}; }

    // The text, wholly in the language it is said in and with one "invalid
    // tag name" prefix at most.
    [[nodiscard]] i18n::Message message() const;
    // The same said in the calling thread's interface language.
    [[nodiscard]] std::string display() const { return message().str(); }

    friend bool operator==(const TagError&, const TagError&) = default;
};

}  // namespace kavelon_tags
