#include <algorithm>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_profile.hpp"
#include "kavelon_preview/scale.hpp"

namespace kavelon_preview {

namespace {

using Clock = std::chrono::steady_clock;
using kavelon_image::ImageSize;
using kavelon_image::Rgba8Image;
using kavelon_image::orientation::ReducedFrame;

constexpr std::string_view kTierReady[] = {"thumbnail_tier_ready", "first_tier_ready", "large_tier_ready",
                                           "full_tier_ready"};

bool send(const DecodeContext& context, PreviewMessage message) {
    if (!context.sender || !context.sender->send(std::move(message))) return false;
    if (!context.repaint_pending->exchange(true) && context.repainter) context.repainter->request_repaint();
    return true;
}

void fail(const DecodeContext& context, std::string text) { send(context, {PreviewMessage::Failed{std::move(text)}}); }

std::string open_failure(const MediaError& error) {
    return i18n::tr_format(i18n::keys::failed_to_open_the_frame_error, {{"error", i18n::Arg::text(error.message())}});
}

// Everything one request keeps while it runs.
struct RequestState {
    explicit RequestState(Request r) : request(std::move(r)) {}

    Request request;
    Clock::time_point start = Clock::now();
    std::optional<SourceStamp> first_stamp;
    std::optional<PreviewKeys> keys;
    std::optional<kavelon_image::ExifSummary> exif;
    std::optional<std::uint32_t> source_long_side;
    std::optional<ReducedFrame> reduced;  // tiers 0 to 2
    std::optional<ReducedFrame> full;     // tier 3
    std::optional<ChannelHistograms> histogram;

    std::optional<std::uint64_t> full_key() const { return keys ? std::optional(keys->full_key) : std::nullopt; }
    void profile(const DecodeContext& c, std::string_view phase, Clock::time_point since) const {
        preview_profile::phase(c.profile, request.generation, phase, since);
    }
};

void read_metadata(RequestState& s) {
    const auto& path = s.request.path;
    // Reading a remote frame's capture data now would download the original.
    if (media_source::is_remote(path) && !media_source::lookup(path)) return;
    s.exif = media_source::try_exif_summary(path).value_or(kavelon_image::ExifSummary{});
    if (!media_source::is_remote(path)) {
        if (const auto size = media_source::image_dimensions(path)) s.source_long_side = std::max(size->first, size->second);
    }
}

// A stored full tier made under a smaller cap than asked is not good enough.
bool refused(const RequestState& s, const Rgba8Image& stored) {
    const std::uint32_t long_side = std::max(stored.width, stored.height);
    return s.source_long_side && std::uint64_t{long_side} + 1 < s.request.max_side && long_side < *s.source_long_side;
}

std::optional<Rgba8Image> load_stored(RequestState& s, const DecodeContext& c, PreviewSize tier) {
    if (!s.keys || !c.cache) return std::nullopt;
    const std::uint64_t key = tier == PreviewSize::Full ? s.keys->full_key : s.keys->base_key;
    auto stored = c.cache->load(key, tier);
    if (!stored) return std::nullopt;
    auto frame = kavelon_image::decode_image(stored->bytes);
    if (!frame) return std::nullopt;
    Rgba8Image image = kavelon_image::to_rgba8(*frame);
    if (tier == PreviewSize::Full && refused(s, image)) return std::nullopt;
    return image;
}

// Ends the request when the stored full tier could be shown.
bool serve_stored_full(RequestState& s, const DecodeContext& c) {
    if (!s.keys || !c.cache) return false;
    const Clock::time_point read_start = Clock::now();
    auto image = load_stored(s, c, PreviewSize::Full);
    s.profile(c, "full_cache_read", read_start);
    if (!image) return false;
    s.profile(c, "full_cache_decode_rgba", read_start);
    const bool delivered = deliver(s.request, PreviewSize::Full, *image, s.histogram, s.exif, c, s.full_key());
    if (delivered && !s.exif && !s.request.original && !c.stop->load()) {
        s.exif = media_source::exif_summary(s.request.path);
        deliver(s.request, PreviewSize::Full, std::move(*image), s.histogram, s.exif, c, s.full_key());
    }
    s.profile(c, "full_cache_ready", s.start);
    if (delivered) s.profile(c, "request_complete", s.start);
    return true;
}

// The tier's source slot, decoded on first need no larger than its largest
// tier needs.
std::expected<const ReducedFrame*, MediaError> source_for(RequestState& s, PreviewSize tier) {
    const bool full = tier == PreviewSize::Full;
    std::optional<ReducedFrame>& slot = full ? s.full : s.reduced;
    if (slot) return &*slot;
    const std::uint32_t side = full ? s.request.max_side : TIER_SIDES[2];
    const auto minimum = [side](ImageSize upright) { return fit_within(upright, side); };
    auto decoded = full ? media_source::open_image_reduced(s.request.path, minimum)
                        : media_source::open_image_preview_reduced(s.request.path, minimum);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    slot = std::move(*decoded);
    return &*slot;
}

Rgba8Image rendered(const RequestState& s, Rgba8Image image) {
    if (s.request.recipe.is_identity()) return image;
    Rgba8Image out = Rgba8Image::apply(image, s.request.recipe);
    if (out.pixels.size() < std::size_t{out.width} * out.height * 4) {
        out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    }
    return out;
}

enum class Step : std::uint8_t { Next, End };

Step run_tier(RequestState& s, const DecodeContext& c, PreviewSize tier) {
    const Clock::time_point tier_start = Clock::now();
    std::optional<Rgba8Image> image = load_stored(s, c, tier);
    const bool hit = image.has_value();
    if (!hit) {
        auto source = source_for(s, tier);
        if (!source) {
            fail(c, open_failure(source.error()));
            return Step::End;
        }
        image = box_scale_to_rgba((*source)->frame, fit_within((*source)->full, tier_side(tier, s.request.max_side)));
    }
    s.profile(c, hit ? "tier_cache_hit_decode_webp" : "tier_source_decode_resize", tier_start);
    if (!hit) {
        if (s.first_stamp && source_stamp(s.request.path) != s.first_stamp) {
            fail(c, std::string(i18n::tr(i18n::keys::the_source_file_changed_while_it_was)));
            return Step::End;
        }
        image = rendered(s, std::move(*image));
    }
    if (!s.exif && (tier == PreviewSize::Full || media_source::lookup(s.request.path))) {
        s.exif = media_source::try_exif_summary(s.request.path).value_or(kavelon_image::ExifSummary{});
    }
    const bool store = tier == PreviewSize::Full && !hit && s.keys && c.store;
    std::optional<Rgba8Image> kept;
    if (store) kept = *image;
    if (!deliver(s.request, tier, std::move(*image), s.histogram, s.exif, c, s.full_key())) return Step::End;
    s.profile(c, kTierReady[static_cast<std::size_t>(tier)], s.start);
    if (store) c.store(StoreJob{std::move(*kept), s.keys->full_key, s.request.hash_algorithm, s.request.encoding, tier});
    return Step::Next;
}

}  // namespace

bool deliver(const Request& request, PreviewSize tier, kavelon_image::Rgba8Image image,
             std::optional<ChannelHistograms>& histogram, const std::optional<kavelon_image::ExifSummary>& exif,
             const DecodeContext& context, std::optional<std::uint64_t> full_key) {
    if (request.want_histogram && !histogram) {
        const Clock::time_point start = Clock::now();
        histogram = kavelon_image::histogram::compute(image);
        preview_profile::phase(context.profile, request.generation, "histogram_build", start);
    }
    const Clock::time_point start = Clock::now();
    PreviewMessage::Ready ready{full_key,  request.id, std::move(image), exif.value_or(kavelon_image::ExifSummary{}),
                                request.recipe, histogram, request.generation, request.original, tier};
    preview_profile::phase(context.profile, request.generation, "color_image_build", start);
    return send(context, {std::move(ready)});
}

void run_request(Request request, const DecodeContext& context) {
    RequestState s{std::move(request)};
    s.profile(context, "queue_wait", s.request.submitted_at);
    const Clock::time_point metadata_start = Clock::now();
    s.first_stamp = source_stamp(s.request.path);
    if (context.cache) s.keys = preview_keys(s.request);
    read_metadata(s);
    s.profile(context, "metadata_hash_exif_header", metadata_start);
    if (serve_stored_full(s, context)) return;

    PreviewSize last = PreviewSize::Thumbnail;
    for (std::uint8_t t = s.request.start_tier; t <= static_cast<std::uint8_t>(PreviewSize::Full); ++t) {
        if (context.stop->load()) return;
        last = static_cast<PreviewSize>(t);
        if (run_tier(s, context, last) == Step::End) return;
    }
    if (last == PreviewSize::Full && !context.stop->load()) s.profile(context, "request_complete", s.start);
}

}  // namespace kavelon_preview
