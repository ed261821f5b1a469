#pragma once
// The viewer's previews of one frame: tiers of growing size, each with the
// request's recipe applied, sent as soon as each is ready; a full-size tier
// found in the preview store is shown at once instead. Runs on a decode
// worker of the preview loader.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_preview/preview_request.hpp"

namespace kavelon_preview {

// Long side of each tier; the full-size tier's is the request's cap.
inline constexpr std::uint32_t TIER_SIDES[] = {320, 1280, 2560};

std::uint32_t tier_side(PreviewSize tier, std::uint32_t max_side);

// Store keys of one request; none without a content hash.
struct PreviewKeys {
    std::uint64_t base_key = 0;  // tiers 0 to 2
    std::uint64_t full_key = 0;  // tier 3: the base key XOR the encoding's constant
};

std::uint64_t recipe_term(const kavelon_domain::EditRecipe& recipe);
std::uint64_t encoding_constant(PreviewCacheEncoding encoding);
std::optional<PreviewKeys> preview_keys(const Request& request);

// The source's length and modification time; equal stamps mean unchanged.
struct SourceStamp {
    std::uint64_t length = 0;
    std::optional<std::filesystem::file_time_type> modified;
    friend bool operator==(const SourceStamp&, const SourceStamp&) = default;
};

std::optional<SourceStamp> source_stamp(const std::filesystem::path& path);

// What a decode worker lends each request.
struct DecodeContext {
    SharedPreviewCache cache;
    std::shared_ptr<std::atomic<bool>> stop;
    std::function<void(StoreJob)> store;
    kavelon_base::Sender<PreviewMessage>* sender = nullptr;
    std::shared_ptr<std::atomic<bool>> repaint_pending;
    std::shared_ptr<kavelon_base::Repainter> repainter;
    bool profile = false;
};

void run_request(Request request, const DecodeContext& context);

// Sends one Ready of the tier, counting the histogram into `histogram` the
// first time it is wanted. False when the UI no longer receives.
bool deliver(const Request& request, PreviewSize tier, kavelon_image::Rgba8Image image,
             std::optional<ChannelHistograms>& histogram, const std::optional<kavelon_image::ExifSummary>& exif,
             const DecodeContext& context, std::optional<std::uint64_t> full_key);

// Encodes and stores one tier; failures are silent.
void write_store(PreviewCacheBackend& cache, const StoreJob& job);
// The same, given up when `keep_going` answers false during the encode;
// false when it was given up.
bool write_store(PreviewCacheBackend& cache, const StoreJob& job, const std::function<bool()>& keep_going);

}  // namespace kavelon_preview
