/*
 * Turns a disc profile and a held-back percentage into a byte budget, names numbered volume
 * folders, and sorts files into volumes through callbacks handed to next_fit.
 */
#include "kavelon_export/volumes.hpp"

#include <fmt/format.h>

namespace kavelon_export {

using kavelon_settings::CapacityProfile;

// Gives one hundredth of the capacity, so that volume_capacity can multiply by whole percents. The
// division rounds down: a custom 1 MiB gives 10,485.
std::uint64_t capacity_unit(CapacityProfile profile, std::uint32_t custom_mib) {
    constexpr std::uint64_t MIB = 1'048'576;
    switch (profile) {
        case CapacityProfile::Cd650: return 650 * MIB / 100;
        case CapacityProfile::Cd700: return 700 * MIB / 100;
        case CapacityProfile::Dvd: return 47'000'000;
        case CapacityProfile::Dvd9: return 85'000'000;
        case CapacityProfile::Bd: return 250'000'000;
        case CapacityProfile::Custom: return std::uint64_t{custom_mib} * MIB / 100;
    }
    return 0;
}

std::uint64_t volume_capacity(CapacityProfile profile, std::uint32_t custom_mib, std::uint8_t reserve) {
    // Above 100 the unsigned subtraction below would wrap: 100u - 101 is 4,294,967,295.
    if (reserve > 100) return 0;
    return capacity_unit(profile, custom_mib) * (100u - reserve);
}

std::uint64_t volume_capacity(const kavelon_settings::ExportLayoutSetting& layout) {
    return volume_capacity(layout.capacity, layout.custom_mib, layout.reserve);
}

std::string volume_folder_name(std::size_t number) { return fmt::format("volume-{:03}", number); }

namespace export_plan {

ExportPlan pack(std::vector<PlanFile> files, std::uint64_t capacity) {
    ExportPlan plan;
    // Files that end up skipped keep nullopt here.
    plan.assignment.assign(files.size(), std::nullopt);
    next_fit(
        files.size(), capacity, [&](std::size_t i) { return files[i].size; },
        [&](std::size_t i, std::size_t number) {
            // Numbers must start at 1 and arrive without gaps or steps back, because the file goes
            // into the last volume whatever its number.
            if (plan.volumes.size() < number) plan.volumes.push_back(Volume{{}, number, 0});
            Volume& volume = plan.volumes.back();
            volume.used += files[i].size;
            volume.files.push_back(std::move(files[i]));
            plan.assignment[i] = number;
        },
        [&](std::size_t i) { plan.skipped.push_back(std::move(files[i].name)); });
    return plan;
}

}  // namespace export_plan

}  // namespace kavelon_export
