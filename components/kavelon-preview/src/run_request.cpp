#include <algorithm>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_profile.hpp"
#include "kavelon_preview/scale.hpp"
#include "stored_full.hpp"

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
    std::optional<ImageSize> source_size;  // upright, from the header and EXIF
    std::optional<ReducedFrame> reduced;  // tiers 0 to 2
    std::optional<ReducedFrame> full;     // tier 3
    std::optional<ImageSize> upright;  // the whole frame's, once a slot is decoded
    // The tier just sent, kept when the next one comes out the same size:
    // that tier is then the same image and is not made again.
    std::optional<Rgba8Image> same_next;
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
        if (const auto size = media_source::image_dimensions(path)) {
            s.source_long_side = std::max(size->first, size->second);
            s.source_size = ImageSize{size->first, size->second};
        }
    }
}

// A stored full tier made under a smaller cap than asked is not good enough.
bool refused(const RequestState& s, const Rgba8Image& stored) {
    const std::uint32_t long_side = std::max(stored.width, stored.height);
    return s.source_long_side && std::uint64_t{long_side} + 1 < s.request.max_side && long_side < *s.source_long_side;
}

std::optional<Rgba8Image> decode_stored(const RequestState& s, const CachedPreview& stored, PreviewSize tier) {
    auto frame = kavelon_image::decode_image(stored.bytes);
    if (!frame) return std::nullopt;
    Rgba8Image image = kavelon_image::to_rgba8(*frame);
    if (tier == PreviewSize::Full && refused(s, image)) return std::nullopt;
    return image;
}

std::optional<Rgba8Image> load_stored(RequestState& s, const DecodeContext& c, PreviewSize tier) {
    if (!s.keys || !c.cache) return std::nullopt;
    const std::uint64_t key = tier == PreviewSize::Full ? s.keys->full_key : s.keys->base_key;
    auto stored = c.cache->load(key, tier);
    if (!stored) return std::nullopt;
    return decode_stored(s, *stored, tier);
}

Rgba8Image render(const kavelon_domain::EditRecipe& recipe, Rgba8Image image) {
    if (recipe.is_identity()) return image;
    Rgba8Image out = Rgba8Image::apply(image, recipe);
    if (out.pixels.size() < std::size_t{out.width} * out.height * 4) {
        out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    }
    return out;
}

// The stored full tier shown; the request ends with it.
void deliver_stored(RequestState& s, const DecodeContext& c, Rgba8Image image, Clock::time_point read_start) {
    s.profile(c, "full_cache_read", read_start);
    s.profile(c, "full_cache_decode_rgba", read_start);
    const bool delivered = deliver(s.request, PreviewSize::Full, image, s.histogram, s.exif, c, s.full_key());
    if (delivered && !s.exif && !s.request.original && !c.stop->load()) {
        s.exif = media_source::exif_summary(s.request.path);
        deliver(s.request, PreviewSize::Full, std::move(image), s.histogram, s.exif, c, s.full_key());
    }
    s.profile(c, "full_cache_ready", s.start);
    if (delivered) s.profile(c, "request_complete", s.start);
}

using Decoded = std::expected<ReducedFrame, MediaError>;

Decoded decode_slot(const std::filesystem::path& path, bool full, std::uint32_t side) {
    const auto minimum = [side](ImageSize upright) { return fit_within(upright, side); };
    return full ? media_source::open_image_reduced(path, minimum)
                : media_source::open_image_preview_reduced(path, minimum);
}

FullTierRace::Made make_full(const std::filesystem::path& path, std::uint32_t max_side,
                             const kavelon_domain::EditRecipe& recipe) {
    auto decoded = decode_slot(path, true, max_side);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return render(recipe, box_scale_to_rgba(decoded->frame, fit_within(decoded->full, max_side)));
}

// The full tier made from the source while the stored one was decoded.
void deliver_made_full(RequestState& s, const DecodeContext& c, Rgba8Image image, FullTierRace& race) {
    if (s.first_stamp && source_stamp(s.request.path) != s.first_stamp) {
        // The stored tier does not depend on the file's later state.
        if (auto stored = race.stored()) {
            deliver_stored(s, c, std::move(*stored), s.start);
            return;
        }
        fail(c, std::string(i18n::tr(i18n::keys::the_source_file_changed_while_it_was)));
        return;
    }
    if (!s.exif) s.exif = media_source::try_exif_summary(s.request.path).value_or(kavelon_image::ExifSummary{});
    // Copied for the store only when the stored bytes already failed: a
    // copy of a full tier costs about what it took to make.
    const bool store_now = c.store && race.stored_failed();
    std::optional<Rgba8Image> kept;
    if (store_now) kept = image;
    if (!deliver(s.request, PreviewSize::Full, std::move(image), s.histogram, s.exif, c, s.full_key())) return;
    s.profile(c, kTierReady[static_cast<std::size_t>(PreviewSize::Full)], s.start);
    s.profile(c, "request_complete", s.start);
    StoreJob job{{}, s.keys->full_key, s.request.hash_algorithm, s.request.encoding, PreviewSize::Full};
    if (kept) {
        job.image = std::move(*kept);
        c.store(std::move(job));
    } else if (c.store) {
        race.store_if_stored_fails(std::move(job));
    }
}

// Lossless pixels the size the source would give them are the very tier
// the source makes: only then may the source stand in for the store.
bool raceable(const RequestState& s, const CachedPreview& stored) {
    return !media_source::is_remote(s.request.path) && s.source_size &&
           kavelon_image::guess_format(stored.bytes) == kavelon_image::ImageFormat::WebP &&
           ImageSize{stored.width, stored.height} == fit_within(*s.source_size, s.request.max_side);
}

// The stored full tier raced against the same tier made from the source.
void race_full(RequestState& s, const DecodeContext& c, FullTierRace race, Clock::time_point read_start) {
    FullTierRace::First first = race.first();
    if (first.stored) return deliver_stored(s, c, std::move(*first.stored), read_start);
    if (*first.made) {
        deliver_made_full(s, c, std::move(**first.made), race);
        return;
    }
    if (auto stored = race.stored()) return deliver_stored(s, c, std::move(*stored), read_start);
    fail(c, open_failure(first.made->error()));
}

// Ends the request when the stored full tier could be shown.
bool serve_stored_full(RequestState& s, const DecodeContext& c) {
    if (!s.keys || !c.cache) return false;
    const Clock::time_point read_start = Clock::now();
    auto stored = c.cache->load(s.keys->full_key, PreviewSize::Full);
    if (stored && raceable(s, *stored)) {
        auto race = FullTierRace::start(
            std::move(stored->bytes),
            [path = s.request.path, max_side = s.request.max_side, recipe = s.request.recipe] {
                return make_full(path, max_side, recipe);
            },
            c.store);
        if (race) {
            race_full(s, c, std::move(*race), read_start);
            return true;
        }
        stored = c.cache->load(s.keys->full_key, PreviewSize::Full);
    }
    auto image = stored ? decode_stored(s, *stored, PreviewSize::Full) : std::nullopt;
    if (!image) {
        s.profile(c, "full_cache_read", read_start);
        return false;
    }
    deliver_stored(s, c, std::move(*image), read_start);
    return true;
}

// The tier's source slot, decoded on first need no larger than its largest
// tier needs.
std::expected<const ReducedFrame*, MediaError> source_for(RequestState& s, PreviewSize tier) {
    const auto fill = [&s](std::optional<ReducedFrame>& slot, Decoded decoded) -> std::expected<const ReducedFrame*, MediaError> {
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        slot = std::move(*decoded);
        s.upright = slot->full;
        return &*slot;
    };
    if (tier == PreviewSize::Full) {
        if (s.full) return &*s.full;
        return fill(s.full, decode_slot(s.request.path, true, s.request.max_side));
    }
    if (s.reduced) return &*s.reduced;
    return fill(s.reduced, decode_slot(s.request.path, false, TIER_SIDES[2]));
}

enum class Step : std::uint8_t { Next, End };

Step run_tier(RequestState& s, const DecodeContext& c, PreviewSize tier) {
    const Clock::time_point tier_start = Clock::now();
    std::optional<Rgba8Image> image = load_stored(s, c, tier);
    const bool hit = image.has_value();
    // Rendered already when the tier before gave this very image.
    bool rendered_already = false;
    std::optional<Rgba8Image> same = std::exchange(s.same_next, std::nullopt);
    if (!hit && same) {
        image = std::move(same);
        rendered_already = true;
    } else if (!hit) {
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
        if (!rendered_already) image = render(s.request.recipe, std::move(*image));
    }
    // The next tier of the same size is this image: tiers 1 and 2 of a
    // small frame, tiers 2 and 3 under the default cap. A remote frame's
    // full tier comes from its original, never from the server's preview.
    if (!hit && tier != PreviewSize::Full && s.upright) {
        const auto next = static_cast<PreviewSize>(static_cast<std::uint8_t>(tier) + 1);
        const bool same_source = next != PreviewSize::Full || !media_source::is_remote(s.request.path);
        if (same_source && fit_within(*s.upright, tier_side(next, s.request.max_side)) ==
                               fit_within(*s.upright, tier_side(tier, s.request.max_side))) {
            s.same_next = *image;
        }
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
