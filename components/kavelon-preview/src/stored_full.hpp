#pragma once
// A stored full-size tier can take longer to decode than the tier takes to
// make from the source. When both give the same pixels, both run on
// threads of their own and the request takes whichever is ready first. The
// loser runs to its end unwatched; a stored tier that turns out not to
// decode still gets the made one stored.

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
    // The made tier was shown: it is stored when the stored one fails to
    // decode, now or once that is known.
    void settle(StoreJob job);

private:
    struct Shared;
    explicit FullTierRace(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace kavelon_preview
