// The tiers made from the source, each sent as soon as it is ready and in
// tier order, whichever decode makes it (tier_groups.hpp). A remote
// frame's original is fetched only once its first tiers were sent.

#include <algorithm>

#include "decode_beside.hpp"
#include "kavelon_preview/pixel_buffers.hpp"
#include "tier_groups.hpp"

namespace kavelon_preview::request_steps {

namespace {

using kavelon_image::Rgba8Image;

constexpr PreviewSize kMadeTiers[] = {PreviewSize::Medium, PreviewSize::Large, PreviewSize::Full};

struct TierRun {
    RequestState& s;
    const DecodeContext& c;
    std::optional<std::expected<SharedBytes, MediaError>> bytes;  // a local frame's, read once
    std::vector<TierGroup> groups;
    std::optional<DecodeBeside> beside;  // decodes groups[1]
    // A rendered tier that a later tier of its group shares: (group, image).
    std::optional<std::pair<std::pair<std::size_t, std::size_t>, Rgba8Image>> shared;

    TierOrder order(const TierGroup& g) const {
        TierOrder o = order_of(g, s, s.keys && c.store);
        o.stopped = [stop = c.stop] { return stop->load(); };
        return o;
    }
    MadeTiers decode(const TierGroup& g) { return decode_group(bytes, s.request.path, g, order(g)); }
    // The larger tiers of a local frame decode beside its first.
    void start_beside() {
        if (!bytes || groups.size() != 2) return;
        auto started = DecodeBeside::start([bytes = bytes, g = groups[1], order = order(groups[1])](
                                               const std::function<bool()>& abandoned) mutable {
            order.stopped = [&, stop = std::move(order.stopped)] { return stop() || abandoned(); };
            return decode_group(bytes, {}, g, order);
        });
        if (started) beside.emplace(std::move(*started));
    }
};

struct Tier {
    Rgba8Image image;
    bool rendered = false;
    Rgba8Image store_copy;  // empty when the decode made none
};

std::expected<Tier, MediaError> made_tier(TierRun& r, PreviewSize tier) {
    std::size_t g = 0;
    while (std::find(r.groups[g].tiers.begin(), r.groups[g].tiers.end(), tier) == r.groups[g].tiers.end()) ++g;
    TierGroup& group = r.groups[g];
    if (!group.made) group.made = g == 1 && r.beside ? r.beside->get() : r.decode(group);
    if (!*group.made) return std::unexpected((*group.made).error());
    TierImages& made = **group.made;
    const auto at = static_cast<std::size_t>(std::find(group.tiers.begin(), group.tiers.end(), tier) - group.tiers.begin());
    const std::pair key{g, made.of_side[at]};
    Rgba8Image store_copy;
    if (tier == PreviewSize::Full && made.store_copy) store_copy = std::move(*std::exchange(made.store_copy, std::nullopt));
    // A later tier of the same size is this very image once rendered.
    const bool shared_later = std::find(made.of_side.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                        made.of_side.end(), key.second) != made.of_side.end();
    if (r.shared && r.shared->first == key) {
        Rgba8Image image = shared_later ? r.shared->second : std::move(std::exchange(r.shared, std::nullopt)->second);
        return Tier{std::move(image), true, std::move(store_copy)};
    }
    Tier out{std::move(made.images[key.second]), false, std::move(store_copy)};
    if (shared_later) {
        out.image = render(r.s.request.recipe, std::move(out.image));
        out.rendered = true;
        r.shared = {key, out.image};
    }
    return out;
}

// A copy for the store, in a kept buffer when there is one.
Rgba8Image copy_of(const Rgba8Image& image) {
    Rgba8Image copy{image.width, image.height, pixel_buffers::take(image.pixels.size())};
    std::copy(image.pixels.begin(), image.pixels.end(), copy.pixels.begin());
    return copy;
}

// Sends one tier; false ends the request. A decoded full tier is stored:
// from `kept` when the decode made a copy for it.
bool send_tier(RequestState& s, const DecodeContext& c, PreviewSize tier, Rgba8Image image, bool hit, Rgba8Image kept) {
    if (!s.exif && (tier == PreviewSize::Full || media_source::lookup(s.request.path))) {
        s.exif = media_source::try_exif_summary(s.request.path).value_or(kavelon_image::ExifSummary{});
    }
    const bool store = tier == PreviewSize::Full && !hit && s.keys && c.store;
    if (store && kept.empty()) kept = copy_of(image);
    if (!deliver(s.request, tier, std::move(image), s.histogram, s.exif, c, s.full_key())) return false;
    s.profile(c, tier_ready(tier), s.start);
    if (store) {
        c.store(StoreJob{std::move(kept), s.keys->full_key, s.request.hash_algorithm, s.request.encoding, tier, s.request.id});
    }
    return true;
}

// One tier made or taken from the store, then sent; false ends the request.
bool run_tier(TierRun& r, PreviewSize tier, std::optional<Rgba8Image> stored) {
    const Clock::time_point start = Clock::now();
    const bool hit = stored.has_value();
    Rgba8Image image, kept;
    if (hit) {
        image = std::move(*stored);
    } else {
        auto made = made_tier(r, tier);
        if (!made) {
            fail(r.c, open_failure(made.error()));
            return false;
        }
        if (r.s.source_changed()) {
            fail(r.c, changed_failure());
            return false;
        }
        image = made->rendered ? std::move(made->image) : render(r.s.request.recipe, std::move(made->image));
        kept = std::move(made->store_copy);
    }
    r.s.profile(r.c, hit ? "tier_cache_hit_decode_webp" : "tier_source_decode_resize", start);
    return send_tier(r.s, r.c, tier, std::move(image), hit, std::move(kept));
}

}  // namespace

void run_tiers(RequestState& s, const DecodeContext& c) {
    TierRun r{s, c, {}, {}, {}, {}};
    std::optional<Rgba8Image> stored[2];
    std::vector<PreviewSize> wanted;
    for (std::size_t i = 0; i < 2; ++i) {
        stored[i] = load_stored(s, c, kMadeTiers[i]);
        if (!stored[i]) wanted.push_back(kMadeTiers[i]);
    }
    wanted.push_back(PreviewSize::Full);
    if (!media_source::is_remote(s.request.path)) r.bytes = media_source::read(s.request.path);
    r.groups = plan_groups(s, r.bytes, wanted);
    r.start_beside();
    for (std::size_t i = 0; i < std::size(kMadeTiers); ++i) {
        if (c.stop->load()) return;
        if (!run_tier(r, kMadeTiers[i], i < 2 ? std::move(stored[i]) : std::nullopt)) return;
    }
    if (!c.stop->load()) s.profile(c, "request_complete", s.start);
}

}  // namespace kavelon_preview::request_steps
