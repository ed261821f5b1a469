#pragma once
// What one viewer request keeps while it runs, and the steps that the files
// running it share. Everything here runs on the request's decode worker.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_profile.hpp"

namespace kavelon_preview {

using Clock = std::chrono::steady_clock;

struct RequestState {
    explicit RequestState(Request r) : request(std::move(r)) {}

    Request request;
    Clock::time_point start = Clock::now();
    std::optional<SourceStamp> first_stamp;
    std::optional<PreviewKeys> keys;
    std::optional<kavelon_image::ExifSummary> exif;
    std::optional<std::uint32_t> source_long_side;
    std::optional<kavelon_image::ImageSize> source_size;  // upright, from the header and EXIF
    std::optional<ChannelHistograms> histogram;

    std::optional<std::uint64_t> full_key() const { return keys ? std::optional(keys->full_key) : std::nullopt; }
    void profile(const DecodeContext& c, std::string_view phase, Clock::time_point since) const {
        preview_profile::phase(c.profile, request.generation, phase, since);
    }
    // The source no longer has the stamp it had when the request began.
    bool source_changed() const { return first_stamp && source_stamp(request.path) != first_stamp; }
};

namespace request_steps {

// Sends and asks for a repaint unless one is pending; false when the UI no
// longer receives.
bool send(const DecodeContext& context, PreviewMessage message);
void fail(const DecodeContext& context, std::string text);
std::string open_failure(const MediaError& error);
std::string changed_failure();
std::string_view tier_ready(PreviewSize tier);

// The tier with the recipe applied; never shorter than its size says.
kavelon_image::Rgba8Image render(const kavelon_domain::EditRecipe& recipe, kavelon_image::Rgba8Image image);

// A tier of the preview store, when it is there and good enough.
std::optional<kavelon_image::Rgba8Image> load_stored(const RequestState& s, const DecodeContext& c, PreviewSize tier);
// Ends the request when the stored full tier could be shown.
bool serve_stored_full(RequestState& s, const DecodeContext& c);
// The tiers made from the source, each sent as soon as it is ready.
void run_tiers(RequestState& s, const DecodeContext& c);

}  // namespace request_steps

}  // namespace kavelon_preview
