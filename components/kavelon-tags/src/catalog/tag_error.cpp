/*
 * Turns a tag error into a message in the interface's terms. The kind picks the text, and for an
 * invalid name the domain's English reason is looked up and nested inside it.
 */
#include "kavelon_tags/tag_error.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::DomainErrorKind;

// The domain check words its reasons in English; each has its own text.
i18n::Message reason_text(const std::string& reason) {
    static const std::array<std::pair<std::string_view, i18n::Key>, 3> reasons{{
        {"control characters are not allowed", keys::control_characters_are_not_allowed},
        {"path segments cannot be empty", keys::path_segments_cannot_be_empty},
        {"path segments cannot be `.` or `..`", keys::path_segments_cannot_be_dot_or_dot_dot},
    }};
    // The comparison is exact, so a reason reworded in the domain no longer matches and is shown
    // in English as it stands.
    for (const auto& [english, key] : reasons) {
        if (reason == english) return i18n::Message(key);
    }
    return i18n::Message::verbatim(reason);
}

i18n::Message invalid_name_text(const kavelon_domain::DomainError& why) {
    // An empty name gets a full sentence of its own instead of a reason placed in the general
    // text.
    if (why.kind == DomainErrorKind::Empty) return i18n::Message(keys::tag_name_must_not_be_empty);
    return i18n::Message(keys::invalid_tag_name_reason, {{"reason", i18n::Arg::said(reason_text(why.reason()))}});
}

}  // namespace

i18n::Message TagError::message() const {
    switch (kind) {
        case TagErrorKind::InvalidName:
            if (reason) return invalid_name_text(*reason);
            // An invalid name without a stored reason still gets the general text, with the reason
            // left blank.
            return i18n::Message(keys::invalid_tag_name_reason, {{"reason", i18n::Arg::text("")}});
        case TagErrorKind::DuplicateName:
            return i18n::Message(keys::a_tag_with_this_name_already_exists);
        case TagErrorKind::UnknownTag:
            return i18n::Message(keys::tag_not_found);
    }
    // Reached only by a kind that no case above names.
    return {};
}

}  // namespace kavelon_tags
