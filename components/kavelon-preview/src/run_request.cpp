/*
 * Runs one preview request from start to end and holds the steps its tiers share. run_request
 * gathers the source stamp, the cache keys and the capture data into a RequestState, lets the
 * stored full tier answer, and otherwise has the tiers made from the source. deliver wraps a
 * finished image in a Ready message and fail wraps an error text; both go out through send.
 */
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "request_state.hpp"

namespace kavelon_preview {

namespace request_steps {

bool send(const DecodeContext& context, PreviewMessage message) {
    // The message is queued before the flag is set, so the repaint asked for below already finds
    // it. A flag that was true means a repaint is on its way, and no second one is asked for.
    if (!context.sender || !context.sender->send(std::move(message))) return false;
    if (!context.repaint_pending->exchange(true) && context.repainter) context.repainter->request_repaint();
    return true;
}

void fail(const DecodeContext& context, std::string text) { send(context, {PreviewMessage::Failed{std::move(text)}}); }

std::string open_failure(const MediaError& error) {
    return i18n::tr_format(i18n::keys::failed_to_open_the_frame_error, {{"error", i18n::Arg::text(error.message())}});
}

std::string changed_failure() { return std::string(i18n::tr(i18n::keys::the_source_file_changed_while_it_was)); }

std::string_view tier_ready(PreviewSize tier) {
    // Indexed by the enum's value: the order must match PreviewSize, whose values must stay within
    // 0 to 3.
    constexpr std::string_view names[] = {"thumbnail_tier_ready", "first_tier_ready", "large_tier_ready",
                                          "full_tier_ready"};
    return names[static_cast<std::size_t>(tier)];
}

kavelon_image::Rgba8Image render(const kavelon_domain::EditRecipe& recipe, kavelon_image::Rgba8Image image) {
    if (recipe.is_identity()) return image;
    kavelon_image::Rgba8Image out = kavelon_image::Rgba8Image::apply(image, recipe);
    // A short result is replaced whole by zeros, which is transparent black: 100 by 50 pixels need
    // 20000 bytes.
    if (out.pixels.size() < std::size_t{out.width} * out.height * 4) {
        out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    }
    return out;
}

}  // namespace request_steps

namespace {

void read_metadata(RequestState& s) {
    const auto& path = s.request.path;
    // Reading a remote frame's capture data now would download the original.
    if (media_source::is_remote(path) && !media_source::lookup(path)) return;
    // A failed read still sets an empty summary, while the early return above leaves exif unset.
    s.exif = media_source::try_exif_summary(path).value_or(kavelon_image::ExifSummary{});
    if (!media_source::is_remote(path)) {
        if (const auto size = media_source::image_dimensions(path)) {
            s.source_long_side = std::max(size->first, size->second);
            s.source_size = kavelon_image::ImageSize{size->first, size->second};
        }
    }
}

}  // namespace

bool deliver(const Request& request, PreviewSize tier, kavelon_image::Rgba8Image image,
             std::optional<ChannelHistograms>& histogram, const std::optional<kavelon_image::ExifSummary>& exif,
             const DecodeContext& context, std::optional<std::uint64_t> full_key) {
    // histogram is the caller's variable: the first image fills it and later calls given the same
    // variable reuse it. It has to be computed before the image is moved into the message.
    if (request.want_histogram && !histogram) {
        const Clock::time_point start = Clock::now();
        histogram = kavelon_image::histogram::compute(image);
        preview_profile::phase(context.profile, request.generation, "histogram_build", start);
    }
    const Clock::time_point start = Clock::now();
    PreviewMessage::Ready ready{full_key,  request.id, std::move(image), exif.value_or(kavelon_image::ExifSummary{}),
                                request.recipe, histogram, request.generation, request.original, tier};
    preview_profile::phase(context.profile, request.generation, "color_image_build", start);
    return request_steps::send(context, {std::move(ready)});
}

void run_request(Request request, const DecodeContext& context) {
    RequestState s{std::move(request)};
    s.profile(context, "queue_wait", s.request.submitted_at);
    const Clock::time_point metadata_start = Clock::now();
    // Taken before the metadata is read, so that source_changed can notice a change made while the
    // request runs.
    s.first_stamp = source_stamp(s.request.path);
    if (context.cache) s.keys = preview_keys(s.request);
    read_metadata(s);
    s.profile(context, "metadata_hash_exif_header", metadata_start);
    if (request_steps::serve_stored_full(s, context)) return;
    request_steps::run_tiers(s, context);
}

}  // namespace kavelon_preview
