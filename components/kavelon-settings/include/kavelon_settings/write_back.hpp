/*
 * Declares the calls the rest of the program makes when a single choice changes and has to be
 * stored right away. Each takes the engine by const reference together with the new value, so a
 * caller passes only what changed and not the whole settings set. The calls fall into two kinds:
 * those marked nodiscard hand back an optional message that must be looked at, and the void ones
 * report nothing. The typed store_or_message helper is declared first, and its body comes from the
 * include on the last line, which relies on the headers and declarations above it and so has to
 * stay at the end.
 */
#pragma once
// Writing one changed choice back at once. Without a backend each does
// nothing. Those that return a text give it on failure, for the status
// line; the rest ignore a failure, since nothing the user chose is lost by
// it.

#include <optional>
#include <string>

#include "kavelon_domain/deletion.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_settings/all_settings.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace kavelon_settings {

// Stores `value` under S's key; on failure the text of `failure` with its
// "{error}" filled in.
template <Setting S>
[[nodiscard]] std::optional<i18n::Message> store_or_message(const SettingsEngine& engine,
                                                          const typename S::Value& value, i18n::Key failure);

// An empty result means there is no failure to show. A returned message holds a translation key
// and its arguments, so the caller passes it on as a Message and not as finished text.
[[nodiscard]] std::optional<i18n::Message> persist_language(const SettingsEngine& engine, i18n::Lang lang);
[[nodiscard]] std::optional<i18n::Message> persist_theme(const SettingsEngine& engine, Theme theme);
[[nodiscard]] std::optional<i18n::Message> persist_app_settings(const SettingsEngine& engine,
                                                              const AppSettings& settings);
[[nodiscard]] std::optional<i18n::Message> persist_gallery_ui(const SettingsEngine& engine,
                                                            const GalleryUiState& state);
// Sort order and view mode travel together, so changing either one means passing the current value
// of the other as well. The single result covers both and does not tell which one a failure
// concerns.
[[nodiscard]] std::optional<i18n::Message> persist_gallery_view(const SettingsEngine& engine,
                                                              const kavelon_domain::SortSpec& sort,
                                                              GalleryViewMode view);
// An empty threshold is a value of its own, distinct from 0, so the two must not be turned into
// each other before the call. It is also unrelated to the empty result, which stands for no
// failure.
[[nodiscard]] std::optional<i18n::Message> persist_similarity(const SettingsEngine& engine,
                                                            std::optional<std::uint32_t> threshold);
[[nodiscard]] std::optional<i18n::Message> persist_overlay(const SettingsEngine& engine,
                                                         const kavelon_domain::OverlaySettings& overlay);
[[nodiscard]] std::optional<i18n::Message> persist_deletion(const SettingsEngine& engine,
                                                          const kavelon_domain::DeletionQueue& queue);
[[nodiscard]] std::optional<i18n::Message> persist_golden_mode(const SettingsEngine& engine,
                                                             kavelon_domain::GoldenMode mode);
[[nodiscard]] std::optional<i18n::Message> persist_golden_order(const SettingsEngine& engine,
                                                              kavelon_domain::GoldenOrder order);
// The parameter type is taken from the setting itself, so it follows along if that setting's value
// type changes.
[[nodiscard]] std::optional<i18n::Message> persist_key_bindings(const SettingsEngine& engine,
                                                              const KeyBindingsSetting::Value& bindings);
[[nodiscard]] std::optional<i18n::Message> persist_compare_ui(const SettingsEngine& engine,
                                                            const CompareUiState& state);
[[nodiscard]] std::optional<i18n::Message> persist_routing(const SettingsEngine& engine,
                                                         const RoutingFolders& routing);
[[nodiscard]] std::optional<i18n::Message> persist_export_layout(const SettingsEngine& engine,
                                                               const ExportLayoutSetting& layout);

// Failures ignored.
void persist_installation_id(const SettingsEngine& engine, const std::string& id);
// Takes no value: a caller can only record the acknowledgement through this call, not withdraw it.
void persist_welcome_acknowledged(const SettingsEngine& engine);
void persist_changelog_seen_version(const SettingsEngine& engine, const std::string& version);
void persist_pending_stats(const SettingsEngine& engine, const UsageCounters& counters);
void persist_pending_cameras(const SettingsEngine& engine, const CameraCounts& cameras);
// The report is optional, so an empty one can be passed too; as with the other void calls, the
// caller learns nothing about the outcome.
void persist_pending_report(const SettingsEngine& engine, const std::optional<SealedReport>& report);

}  // namespace kavelon_settings

#include "kavelon_settings/write_back_inl.hpp"
