// Tiers answered by the preview store: a stored full tier ends the request
// at once, raced against the same tier made from the source when both give
// the same pixels.

#include "request_state.hpp"
#include "kavelon_preview/scale.hpp"
#include "stored_full.hpp"
#include "tier_decode.hpp"

namespace kavelon_preview::request_steps {

namespace {

using kavelon_image::ImageSize;
using kavelon_image::Rgba8Image;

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

// The stored full tier shown; the request ends with it.
void deliver_stored(RequestState& s, const DecodeContext& c, Rgba8Image image, Clock::time_point decode_start) {
    s.profile(c, "full_cache_decode_rgba", decode_start);
    const bool delivered = deliver(s.request, PreviewSize::Full, image, s.histogram, s.exif, c, s.full_key());
    if (delivered && !s.exif && !s.request.original && !c.stop->load()) {
        s.exif = media_source::exif_summary(s.request.path);
        deliver(s.request, PreviewSize::Full, std::move(image), s.histogram, s.exif, c, s.full_key());
    }
    s.profile(c, "full_cache_ready", s.start);
    if (delivered) s.profile(c, "request_complete", s.start);
}

// The full tier as the tiers made from the source make it.
FullTierRace::Made make_full(const std::filesystem::path& path, std::uint32_t max_side,
                             const kavelon_domain::EditRecipe& recipe) {
    auto bytes = media_source::read(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto made = decode_tiers(**bytes, TierOrder{{max_side}, false, {}, {}});
    if (!made) return std::unexpected(std::move(made.error()));
    return render(recipe, std::move(made->images.front()));
}

// The full tier made from the source while the stored one was decoded.
void deliver_made_full(RequestState& s, const DecodeContext& c, Rgba8Image image, FullTierRace& race,
                       Clock::time_point decode_start) {
    if (s.source_changed()) {
        // The stored tier does not depend on the file's later state.
        if (auto stored = race.stored()) {
            deliver_stored(s, c, std::move(*stored), decode_start);
            return;
        }
        fail(c, changed_failure());
        return;
    }
    if (!s.exif) s.exif = media_source::try_exif_summary(s.request.path).value_or(kavelon_image::ExifSummary{});
    // Copied for the store only when the stored bytes already failed: a
    // copy of a full tier costs about what it took to make.
    const bool stored_failed = race.stored_failed();
    const bool store_now = c.store && stored_failed;
    std::optional<Rgba8Image> kept;
    if (store_now) kept = image;
    // Unless the stored bytes are known to be bad, the made tier stands in
    // for their decode and the request is profiled as a store hit.
    if (!stored_failed) s.profile(c, "full_cache_decode_rgba", decode_start);
    if (!deliver(s.request, PreviewSize::Full, std::move(image), s.histogram, s.exif, c, s.full_key())) return;
    s.profile(c, stored_failed ? tier_ready(PreviewSize::Full) : "full_cache_ready", s.start);
    s.profile(c, "request_complete", s.start);
    StoreJob job{{}, s.keys->full_key, s.request.hash_algorithm, s.request.encoding, PreviewSize::Full, s.request.id};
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
void race_full(RequestState& s, const DecodeContext& c, FullTierRace race, Clock::time_point decode_start) {
    FullTierRace::First first = race.first();
    if (first.stored) return deliver_stored(s, c, std::move(*first.stored), decode_start);
    if (*first.made) {
        deliver_made_full(s, c, std::move(**first.made), race, decode_start);
        return;
    }
    if (auto stored = race.stored()) return deliver_stored(s, c, std::move(*stored), decode_start);
    fail(c, open_failure(first.made->error()));
}

}  // namespace

std::optional<Rgba8Image> load_stored(const RequestState& s, const DecodeContext& c, PreviewSize tier) {
    if (!s.keys || !c.cache) return std::nullopt;
    const std::uint64_t key = tier == PreviewSize::Full ? s.keys->full_key : s.keys->base_key;
    auto stored = c.cache->load(key, tier);
    if (!stored) return std::nullopt;
    return decode_stored(s, *stored, tier);
}

bool serve_stored_full(RequestState& s, const DecodeContext& c) {
    if (!s.keys || !c.cache) return false;
    const Clock::time_point read_start = Clock::now();
    auto stored = c.cache->load(s.keys->full_key, PreviewSize::Full);
    s.profile(c, "full_cache_read", read_start);
    const Clock::time_point decode_start = Clock::now();
    if (stored && raceable(s, *stored)) {
        auto race = FullTierRace::start(
            std::move(stored->bytes),
            [path = s.request.path, max_side = s.request.max_side, recipe = s.request.recipe] {
                return make_full(path, max_side, recipe);
            },
            c.store);
        if (race) {
            race_full(s, c, std::move(*race), decode_start);
            return true;
        }
        stored = c.cache->load(s.keys->full_key, PreviewSize::Full);
    }
    auto image = stored ? decode_stored(s, *stored, PreviewSize::Full) : std::nullopt;
    if (!image) return false;
    deliver_stored(s, c, std::move(*image), decode_start);
    return true;
}

}  // namespace kavelon_preview::request_steps
