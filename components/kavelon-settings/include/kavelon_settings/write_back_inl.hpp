/*
 * Holds the body of the store helper, kept visible to including files because a template is
 * instantiated where it is used.
 */
#pragma once

namespace kavelon_settings {

// S appears only inside `typename S::Value`, which the compiler cannot deduce from, so callers
// must name it: store_or_message<S>(...).
template <Setting S>
std::optional<i18n::Message> store_or_message(const SettingsEngine& engine, const typename S::Value& value,
                                              i18n::Key failure) {
    auto stored = engine.store<S>(value);
    if (stored) return std::nullopt;
    return i18n::Message(failure, {i18n::Placeholder{"error", i18n::Arg::text(stored.error())}});
}

}  // namespace kavelon_settings
