/*
 * Turns the general settings into the lifetime in seconds, the budget in bytes and the thumbnail
 * edge that other code works with.
 */
#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr std::int64_t SECONDS_PER_DAY = 86'400;
}

std::chrono::seconds KavelonApp::cache_lifetime() const {
    // Widened before multiplying, so the product is 64-bit; a ttl of 30 gives 2,592,000 seconds.
    return std::chrono::seconds(static_cast<std::int64_t>(chrome.general.ttl) * SECONDS_PER_DAY);
}

std::uint64_t KavelonApp::cache_budget_bytes() const { return chrome.general.budget_bytes(); }

kavelon_preview::ThumbnailSettings KavelonApp::thumbnail_settings() const {
    using kavelon_settings::ThumbnailSize;
    const ThumbnailSize size = chrome.general.thumb;
    const std::uint32_t edge = size == ThumbnailSize::Small ? 256 : size == ThumbnailSize::Large ? 512 : 320;
    return {backends.preview_store, edge, chrome.general.hash};
}

}  // namespace kavelon_app
