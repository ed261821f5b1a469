#pragma once
// The figures of the "Statistics" window, built afresh each frame it is
// open, as rows for the window and as text for the clipboard.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_settings/usage_counters.hpp"

namespace kavelon_app {

// The usage report's delivery as the window tells it; Off wins over the
// outcome while the statistics consent is off.
enum class StatsDelivery : std::uint8_t { NoAttempt, Off, Sent, Failed };

struct StatsReport {
    std::string version;
    std::uint64_t gallery_frames = 0;
    std::uint64_t frames_viewed = 0;
    std::uint64_t comparisons = 0;
    std::uint64_t marked_for_deletion = 0;
    std::uint64_t deleted_this_session = 0;
    std::uint64_t tags = 0;
    std::uint64_t pending = 0;  // the unsent counters and camera counts, summed
    StatsDelivery delivery = StatsDelivery::NoAttempt;
    std::optional<std::string> database_path;
    std::optional<std::string> preview_index_path;
    std::optional<std::string> preview_dir_path;
    std::vector<kavelon_settings::CameraCount> cameras;  // most frequent first

    // Label and value of the eleven rows, in the current language.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> rows() const;
    [[nodiscard]] std::string as_text() const;
};

// The four counters and every camera count, saturating.
[[nodiscard]] std::uint64_t pending_total(const kavelon_settings::UsageCounters& counters,
                                          const kavelon_settings::CameraCounts& cameras);

}  // namespace kavelon_app
