#pragma once
// The demo tour offered over a folder the user chose in the folder browser,
// before anything runs.

#include <cstdint>
#include <filesystem>

namespace kavelon_app {

// The tour needs at least this many photos directly in its folder.
inline constexpr std::uint64_t DEMO_TOUR_MIN_PHOTOS = 4;

struct DemoTourOffer {
    enum class Kind : std::uint8_t {
        Chosen,  // picked, not counted yet
        TooFew,  // counted: `found` is below the minimum
    };
    Kind kind = Kind::Chosen;
    std::filesystem::path folder;
    std::uint64_t found = 0;

    friend bool operator==(const DemoTourOffer&, const DemoTourOffer&) = default;
};

}  // namespace kavelon_app
