#pragma once
// Usage figures waiting to be sent: the four counters, the camera models
// seen, and a sealed report that is resent unchanged until confirmed.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_settings {

// In the order of the usage report.
struct UsageCounters {
    std::uint64_t photos_deleted = 0;
    std::uint64_t bytes_deleted = 0;
    std::uint64_t photos_viewed = 0;
    std::uint64_t photos_exported = 0;

    friend bool operator==(const UsageCounters&, const UsageCounters&) = default;
};

[[nodiscard]] std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
// Counter by counter: added saturating, taken away not below 0.
void add_counters(UsageCounters& into, const UsageCounters& growth);
void subtract_counters(UsageCounters& from, const UsageCounters& confirmed);
// How far each counter went past its mark (0 where it is below).
[[nodiscard]] UsageCounters growth_since(const UsageCounters& now, const UsageCounters& marks);
[[nodiscard]] bool all_zero(const UsageCounters& counters);

struct CameraCount {
    std::string model;
    std::uint64_t count = 0;

    friend bool operator==(const CameraCount&, const CameraCount&) = default;
};

// Camera model text to sightings, in byte order of the model.
struct CameraCounts {
    std::map<std::string, std::uint64_t, std::less<>> counts;

    // One sighting; an empty model is no camera.
    void record(std::string_view model);
    // Takes away confirmed counts: an entry confirmed in full or more goes,
    // models not held are skipped.
    void remove(const std::vector<CameraCount>& confirmed);
    // The n most frequent, equal counts in byte order of the model.
    [[nodiscard]] std::vector<CameraCount> top(std::size_t n) const;

    friend bool operator==(const CameraCounts&, const CameraCounts&) = default;
};

struct SealedReport {
    std::string report_id;
    UsageCounters counters;
    std::vector<CameraCount> cameras;  // in sealed order

    friend bool operator==(const SealedReport&, const SealedReport&) = default;
};

// "deleted,bytes,viewed,exported" in decimal.
struct PendingStatsSetting {
    using Value = UsageCounters;
    static constexpr std::string_view key = "pending_stats";
    static Value default_value() { return {}; }
    // Never fails: a missing or unreadable piece counts 0.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& counters);
};

// One "count<TAB>model<LF>" line per model.
struct PendingCamerasSetting {
    using Value = CameraCounts;
    static constexpr std::string_view key = "pending_cameras";
    static Value default_value() { return {}; }
    // Never fails: unreadable lines, zero counts and empty models are
    // skipped; the counts of a repeated model add up, saturating.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& cameras);
};

// [id, [four counters], [[model, count], ...]], or the empty text.
struct PendingReportSetting {
    using Value = std::optional<SealedReport>;
    static constexpr std::string_view key = "pending_report";
    static Value default_value() { return std::nullopt; }
    // Never fails: any other shape, or an empty id, gives no report.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& report);
};

}  // namespace kavelon_settings
