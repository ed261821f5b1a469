/*
 * Holds the arithmetic and the stored forms of the usage counters, the counts per camera model and
 * the sealed report made of both. Amounts are added as they occur and confirmed amounts are
 * subtracted later, so whatever was counted in between stays. Additions stop at the maximum and
 * subtractions at zero, so no count wraps around. The pending stats and cameras are read
 * leniently, piece by piece, while the report is read strictly, as a whole or not at all.
 */
#include "kavelon_settings/usage_counters.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "codecs/fields.hpp"
#include "kavelon_domain/json_text.hpp"
#include "lists/json_lists.hpp"

namespace kavelon_settings {

namespace {

// This order is the storage order. values, both encoders and read_counters depend on it, so a new
// or moved counter must be changed in all of them. The pointers are valid only as long as `c` is.
std::array<std::uint64_t*, 4> slots(UsageCounters& c) {
    return {&c.photos_deleted, &c.bytes_deleted, &c.photos_viewed, &c.photos_exported};
}

// One "count<TAB>model" line into `cameras`; unreadable lines are skipped.
void read_camera_line(std::string_view line, CameraCounts& cameras) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return;
    const auto count = fields::number<std::uint64_t>(line.substr(0, tab));
    // Only the first tab separates, so a model may contain further tabs.
    const std::string_view model = line.substr(tab + 1);
    if (!count || *count == 0 || model.empty()) return;
    auto [it, inserted] = cameras.counts.try_emplace(std::string(model), *count);
    // A model listed twice is summed: lines with 3 and 2 for the same model give 5.
    if (!inserted) it->second = saturating_add(it->second, *count);
}

bool read_counters(kavelon_base::JsonReader& reader, UsageCounters& counters) {
    const auto targets = slots(counters);
    return json_lists::read_tuple(reader, targets.size(), [&](std::size_t i) { return reader.read_u64(*targets[i]); });
}

std::array<std::uint64_t, 4> values(const UsageCounters& c) {
    return {c.photos_deleted, c.bytes_deleted, c.photos_viewed, c.photos_exported};
}

}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Compares with the room left above `a`, because a + b itself could wrap before it is tested.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void add_counters(UsageCounters& into, const UsageCounters& growth) {
    const auto targets = slots(into);
    const auto added = values(growth);
    for (std::size_t i = 0; i < targets.size(); ++i) *targets[i] = saturating_add(*targets[i], added[i]);
}

void subtract_counters(UsageCounters& from, const UsageCounters& confirmed) {
    const auto targets = slots(from);
    const auto taken = values(confirmed);
    // Takes away no more than is there: 3 minus 5 leaves 0 rather than a huge unsigned number.
    for (std::size_t i = 0; i < targets.size(); ++i) *targets[i] -= std::min(*targets[i], taken[i]);
}

// Works on a copy, so `now` is untouched. A counter that is below its mark gives a growth of 0.
UsageCounters growth_since(const UsageCounters& now, const UsageCounters& marks) {
    UsageCounters growth = now;
    subtract_counters(growth, marks);
    return growth;
}

bool all_zero(const UsageCounters& counters) { return counters == UsageCounters{}; }

// An empty model is not counted, in line with read_camera_line, which would skip it on reading.
void CameraCounts::record(std::string_view model) {
    if (model.empty()) return;
    auto [it, inserted] = counts.try_emplace(std::string(model), 1);
    if (!inserted) it->second = saturating_add(it->second, 1);
}

void CameraCounts::remove(const std::vector<CameraCount>& confirmed) {
    for (const CameraCount& entry : confirmed) {
        const auto it = counts.find(entry.model);
        if (it == counts.end()) continue;
        // An entry used up in full is erased, so no model stays with a count of zero. With 5
        // stored, a confirmed 3 leaves 2, and a confirmed 5 or more removes the model.
        if (entry.count >= it->second) {
            counts.erase(it);
        } else {
            it->second -= entry.count;
        }
    }
}

std::vector<CameraCount> CameraCounts::top(std::size_t n) const {
    std::vector<CameraCount> all;
    all.reserve(counts.size());
    for (const auto& [model, count] : counts) all.push_back({model, count});
    // The map gives byte order; a stable sort keeps it among equal counts.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    // When `n` exceeds the number of models, all of them are returned.
    if (all.size() > n) all.resize(n);
    return all;
}

std::expected<UsageCounters, std::string> PendingStatsSetting::decode(std::string_view text) {
    UsageCounters counters;
    const auto targets = slots(counters);
    std::size_t index = 0;
    fields::for_each_item(text, ',', [&](std::string_view piece) {
        // Values go by position: 5,x,7 gives 5, 0, 7 and 0. An unreadable piece counts as 0
        // without shifting the later ones, and pieces after the fourth are ignored.
        if (index < targets.size()) *targets[index] = fields::number<std::uint64_t>(piece).value_or(0);
        ++index;
    });
    return counters;
}

std::string PendingStatsSetting::encode(const UsageCounters& c) {
    return fmt::format("{},{},{},{}", c.photos_deleted, c.bytes_deleted, c.photos_viewed, c.photos_exported);
}

std::expected<CameraCounts, std::string> PendingCamerasSetting::decode(std::string_view text) {
    CameraCounts cameras;
    fields::for_each_item(text, '\n', [&](std::string_view line) { read_camera_line(line, cameras); });
    return cameras;
}

std::string PendingCamerasSetting::encode(const CameraCounts& cameras) {
    std::string out;
    for (const auto& [model, count] : cameras.counts) {
        kavelon_domain::append_json_uint(out, count);
        out += '\t';
        out += model;
        out += '\n';
    }
    return out;
}

std::expected<std::optional<SealedReport>, std::string> PendingReportSetting::decode(std::string_view text) {
    // Empty text is what encode writes for no report, so it is settled before the JSON reader
    // could call it a fault.
    if (kavelon_base::trim_white_space(text).empty()) return std::nullopt;
    kavelon_base::JsonReader reader(text);
    SealedReport report;
    std::vector<json_lists::TextCount> cameras;
    const bool read = json_lists::read_tuple(reader, 3, [&](std::size_t i) {
        if (i == 0) return reader.read_string(report.report_id);
        if (i == 1) return read_counters(reader, report.counters);
        return json_lists::read_pairs(reader, cameras);
    });
    // A report without an id is treated like unreadable text. Nothing partly read gets out, since
    // `report` is returned only after this check.
    if (!read || !reader.finish() || report.report_id.empty()) return std::nullopt;
    for (auto& [model, count] : cameras) report.cameras.push_back({std::move(model), count});
    return report;
}

// The result looks like ["id",[1,2,3,4],[["A",5]]]: id, counters in storage order, then model and
// count pairs. decode requires exactly these three parts.
std::string PendingReportSetting::encode(const std::optional<SealedReport>& report) {
    if (!report) return {};
    std::string out = "[";
    kavelon_domain::append_json_string(out, report->report_id);
    const auto& c = report->counters;
    out += fmt::format(",[{},{},{},{}],", c.photos_deleted, c.bytes_deleted, c.photos_viewed, c.photos_exported);
    json_lists::append_pairs(
        out, report->cameras, [](const CameraCount& e) -> std::string_view { return e.model; },
        [](const CameraCount& e) { return e.count; });
    out += ']';
    return out;
}

}  // namespace kavelon_settings
