/*
 * Turns a set of usage figures into label and value pairs, and those into plain text. The text is
 * built from the same pairs, so both forms show the same values in the same order, and only the
 * text adds the camera list. Values that are absent appear as a dash, and the delivery line
 * depends on both the delivery state and the number of items still pending. A separate function
 * adds counters up into one total without letting it wrap.
 */
#include "kavelon_app/windows/stats_report.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "kavelon_i18n/i18n.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys {
// The keys are built from bare numbers, so the compiler cannot notice a name paired with the wrong
// message.
constexpr i18n::Key VERSION{53};
constexpr i18n::Key FRAMES_IN_GALLERY{139};
constexpr i18n::Key FRAMES_VIEWED{461};
constexpr i18n::Key COMPARISONS{542};
constexpr i18n::Key MARKED{352};
constexpr i18n::Key DELETED{596};
constexpr i18n::Key TAGS{579};
constexpr i18n::Key DELIVERY{566};
constexpr i18n::Key SENT{567};
constexpr i18n::Key WAITING{568};
constexpr i18n::Key FAILED{569};
constexpr i18n::Key DATABASE{40};
constexpr i18n::Key PREVIEW_INDEX{124};
constexpr i18n::Key PREVIEW_DIR{143};
constexpr i18n::Key CAMERAS{580};
}  // namespace keys

constexpr std::string_view NONE = "\u2014";  // an em dash

std::string label(i18n::Key key) { return std::string(i18n::tr(key)); }

std::string backlog(i18n::Key key, std::uint64_t pending) {
    return i18n::tr_format(key, {{"count", count_arg(pending)}});
}

// The pending count can overrule the state: Sent with 0 pending reads as sent, but Sent with 3
// pending reads as 3 waiting. Failed with 0 pending gives a dash, since nothing is left to
// deliver, and Off gives a dash whatever the count.
std::string delivery_value(StatsDelivery delivery, std::uint64_t pending) {
    switch (delivery) {
        case StatsDelivery::Off:
            return std::string(NONE);
        case StatsDelivery::Sent:
            return pending == 0 ? label(keys::SENT) : backlog(keys::WAITING, pending);
        case StatsDelivery::NoAttempt:
            return pending == 0 ? std::string(NONE) : backlog(keys::WAITING, pending);
        case StatsDelivery::Failed:
            return pending == 0 ? std::string(NONE) : backlog(keys::FAILED, pending);
    }
    return std::string(NONE);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StatsReport::rows() const {
    // Only a missing path becomes a dash; a path that is present but empty stays empty.
    auto path = [](const std::optional<std::string>& p) { return p.value_or(std::string(NONE)); };
    return {
        {label(keys::VERSION), version},
        {label(keys::FRAMES_IN_GALLERY), std::to_string(gallery_frames)},
        {label(keys::FRAMES_VIEWED), std::to_string(frames_viewed)},
        {label(keys::COMPARISONS), std::to_string(comparisons)},
        {label(keys::MARKED), std::to_string(marked_for_deletion)},
        {label(keys::DELETED), std::to_string(deleted_this_session)},
        {label(keys::TAGS), std::to_string(tags)},
        {label(keys::DELIVERY), delivery_value(delivery, pending)},
        {label(keys::DATABASE), path(database_path)},
        {label(keys::PREVIEW_INDEX), path(preview_index_path)},
        {label(keys::PREVIEW_DIR), path(preview_dir_path)},
    };
}

// Writes one "name: value" line per row, and every line ends with a line break, the last one
// included.
std::string StatsReport::as_text() const {
    std::string text = "Kavelon " + version + "\n";
    for (const auto& [name, value] : rows()) text += name + ": " + value + "\n";
    // Without cameras the text ends here, so no heading stands over an empty list.
    if (cameras.empty()) return text;
    text += label(keys::CAMERAS) + "\n";
    for (const auto& camera : cameras) text += "  " + camera.model + ": " + std::to_string(camera.count) + "\n";
    return text;
}

// Adds the four usage counters and then the count of each camera model. Saturating at the largest
// value matters because a sum that wrapped could come out as 0 and look as if nothing were
// pending.
std::uint64_t pending_total(const kavelon_settings::UsageCounters& c, const kavelon_settings::CameraCounts& cameras) {
    using kavelon_settings::saturating_add;
    std::uint64_t total = 0;
    for (const std::uint64_t v : {c.photos_deleted, c.bytes_deleted, c.photos_viewed, c.photos_exported}) {
        total = saturating_add(total, v);
    }
    for (const auto& [model, count] : cameras.counts) total = saturating_add(total, count);
    return total;
}

}  // namespace kavelon_app
