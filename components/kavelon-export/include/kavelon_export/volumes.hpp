#pragma once
// Disc-sized volumes: capacities and the packing of files into them, next
// fit in input order. Pure.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_settings/export_layout.hpp"

namespace kavelon_export {

struct PlanFile {
    std::string name;
    std::string folder;  // relative, inside the volume
    std::uint64_t size = 0;
    friend bool operator==(const PlanFile&, const PlanFile&) = default;
};

struct Volume {
    std::vector<PlanFile> files;  // input order
    std::size_t number = 1;       // 1-based
    std::uint64_t used = 0;
    friend bool operator==(const Volume&, const Volume&) = default;
};

struct ExportPlan {
    std::vector<Volume> volumes;
    std::vector<std::string> skipped;                 // names of files larger than a volume
    std::vector<std::optional<std::size_t>> assignment;  // per input file: its volume number
    friend bool operator==(const ExportPlan&, const ExportPlan&) = default;
};

// Bytes in one percent of the medium.
[[nodiscard]] std::uint64_t capacity_unit(kavelon_settings::CapacityProfile profile, std::uint32_t custom_mib);
// One volume's bytes after the reserve; 0 for a reserve above 100.
[[nodiscard]] std::uint64_t volume_capacity(kavelon_settings::CapacityProfile profile, std::uint32_t custom_mib,
                                            std::uint8_t reserve);
[[nodiscard]] std::uint64_t volume_capacity(const kavelon_settings::ExportLayoutSetting& layout);

// "volume-" and the number, at least three digits.
[[nodiscard]] std::string volume_folder_name(std::size_t number);

namespace export_plan {

// Next fit in input order, no reordering and no look-back: `place(i, n)`
// puts file i into volume n (numbered from 1), `skip(i)` passes over a
// file larger than a volume. A volume is closed only for a file that does
// not fit it, never while empty.
template <class SizeOf, class Place, class Skip>
void next_fit(std::size_t count, std::uint64_t capacity, SizeOf&& size_of, Place&& place, Skip&& skip) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::size_t volume = 1, in_volume = 0;
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = size_of(i);
        if (capacity == 0 || size > capacity) {
            skip(i);
            continue;
        }
        const std::uint64_t after = size > MAX - used ? MAX : used + size;
        if (after > capacity && in_volume > 0) {
            ++volume;
            in_volume = 0;
            used = 0;
        }
        used += size;
        ++in_volume;
        place(i, volume);
    }
}

[[nodiscard]] ExportPlan pack(std::vector<PlanFile> files, std::uint64_t capacity);

}  // namespace export_plan

}  // namespace kavelon_export
