/*
 * Turns stored text into enumerators by position, so each table must match its enumeration entry
 * for entry, counted from zero without gaps; moving an entry changes what already stored text
 * means.
 */
#pragma once
// Stored names of the delivery enumerations, in declaration order.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kavelon_delivery::names {

inline constexpr std::array<std::string_view, 8> kSources = {
    "local_file",       "archive_entry",      "yandex_disk_resource", "s3_object",
    "google_drive_resource", "dropbox_resource", "one_drive_resource", "web_dav_resource"};
inline constexpr std::array<std::string_view, 5> kVariants = {
    "original", "edited", "original_and_edited", "source_archive", "zip_selection"};
inline constexpr std::array<std::string_view, 7> kTransports = {
    "direct_lan", "direct_internet", "internet_relay_opt_in", "browser",
    "mobile_companion", "read_only_web_dav", "telegram_document"};
inline constexpr std::array<std::string_view, 8> kStatuses = {
    "pending", "preparing", "ready", "transferring", "delivered", "failed", "cancelled", "expired"};
inline constexpr std::array<std::string_view, 5> kSessionStatuses = {
    "awaiting_pairing", "paired", "completed", "expired", "revoked"};

// Matches exactly, case included: "ready" is entry 2 of kStatuses and becomes the enumerator with
// value 2. Nothing ties E to the table, so the caller must pair them: "expired" is 7 in kStatuses
// but 3 in kSessionStatuses.
template <class E>
std::optional<E> find(std::span<const std::string_view> table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace kavelon_delivery::names
