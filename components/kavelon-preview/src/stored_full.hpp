#pragma once
// A stored full-size tier can take longer to decode than the tier takes to
// make from the source. When both give the same pixels, both run on
// threads of their own and the request takes whichever is ready first. The
// loser runs to its end unwatched; a stored tier that turns out not to
// decode still gets the tier made again and stored.

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"

namespace kavelon_preview {

class FullTierRace {
public:
    using Made = std::expected<kavelon_image::Rgba8Image, MediaError>;

    // Starts the decode of the stored bytes and `make`; none when the system
    // gave no thread for them (nothing was started then).
    static std::optional<FullTierRace> start(std::vector<std::uint8_t> stored, std::function<Made()> make,
                                             std::function<void(StoreJob)> store);

    FullTierRace(FullTierRace&&) noexcept = default;
    FullTierRace& operator=(FullTierRace&&) noexcept = default;
    ~FullTierRace();

    // Waits for the first usable tier: the stored one, else the made one
    // (which may be a failure) once the stored one is known to fail or is
    // still being decoded.
    struct First {
        std::optional<kavelon_image::Rgba8Image> stored;
        std::optional<Made> made;
    };
    First first();
    // After the made tier failed: waits for the stored one.
    std::optional<kavelon_image::Rgba8Image> stored();
    // Whether the stored bytes are known not to decode by now.
    bool stored_failed();
    // The made tier was shown without a copy kept: should the stored bytes
    // turn out not to decode, the tier is made again and stored as `job`
    // (whose image is left empty here).
    void store_if_stored_fails(StoreJob job);

private:
    struct Shared;
    explicit FullTierRace(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace kavelon_preview
