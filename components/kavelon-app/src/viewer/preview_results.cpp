// Decoded viewer tiers become textures: each photo keeps the highest tier
// that arrived, the cache keeps four photos and what came with a photo
// leaves with it.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/preview_profile.hpp"
#include "viewer/preview_request.hpp"
#include "viewer/release.hpp"

namespace kavelon_app {

namespace {

using kavelon_preview::PreviewMessage;
using kavelon_preview::PreviewSize;

}  // namespace

std::uint32_t viewer::tier_rank(PreviewSize tier) {
    switch (tier) {
        case PreviewSize::Thumbnail: return 320;
        case PreviewSize::Medium: return 1280;
        case PreviewSize::Large: return 2560;
        case PreviewSize::Full: break;
    }
    return 4096;
}

void KavelonApp::apply_preview_results(kavelon_ui::UiContext& ctx) {
    if (!viewer.loader) return;
    const std::optional<PhotoId> shown = lightbox_id();
    for (PreviewMessage& message : viewer.loader->drain()) {
        if (auto* failed = std::get_if<PreviewMessage::Failed>(&message.value)) {
            chrome.status = i18n::Message::verbatim(std::move(failed->text));
            continue;
        }
        install_tier(std::get<PreviewMessage::Ready>(std::move(message.value)), shown, ctx);
    }
}

void KavelonApp::install_tier(kavelon_preview::PreviewMessage::Ready ready, const std::optional<PhotoId>& shown,
                              kavelon_ui::UiContext& ctx) {
    const PhotoId id = ready.id;
    // Pixels not kept as the frame on screen go back for the next tiers.
    struct Release {
        kavelon_image::Rgba8Image& image;
        ~Release() { viewer::release_pixels(std::move(image)); }
    } release{ready.image};
    if (ready.cache_key) gallery.preview_keys[id].insert(*ready.cache_key);
    const bool on_screen = shown && *shown == id;
    if (ready.original) {
        if (!on_screen) return;
        if (SharedTexture texture = upload_texture(ctx.textures(), ready.image)) viewer.held_original = {{id, std::move(texture)}};
        return;
    }
    if (const auto resident = viewer.preview_tiers.find(id);
        resident != viewer.preview_tiers.end() && viewer::tier_rank(resident->second) > viewer::tier_rank(ready.tier)) {
        return;
    }
    SharedTexture texture = upload_texture(ctx.textures(), ready.image);
    if (!texture) return;
    if (kavelon_preview::preview_profile::profile_enabled()) {
        viewer.profile_record = {{ready.generation, viewer::tier_rank(ready.tier)}};
    }
    if (ready.histogram) {
        viewer.histogram_requests.erase(id);
        viewer.histograms.insert_or_assign(id, *ready.histogram);
    }
    count_camera(id, ready.exif);
    viewer.exif_summaries.insert_or_assign(id, std::move(ready.exif));
    viewer.preview_tiers.insert_or_assign(id, ready.tier);
    viewer.preview_recipes.insert_or_assign(id, ready.recipe);
    if (on_screen) {
        if (ready.tier == PreviewSize::Full && chrome.status == i18n::Message(i18n::keys::loading_the_frame_dots)) chrome.status.clear();
        if (viewer.lightbox_image) viewer::release_pixels(std::move(viewer.lightbox_image->image));
        viewer.lightbox_image = ViewerArea::HeldImage{id, std::move(ready.image)};
    }
    if (const auto evicted = viewer.preview_cache.insert(id, std::move(texture))) forget_preview_of(*evicted);
}

void KavelonApp::forget_preview_of(const PhotoId& id) {
    viewer.histograms.erase(id);
    viewer.exif_summaries.erase(id);
    viewer.preview_tiers.erase(id);
    viewer.preview_recipes.erase(id);
}

// A camera counts once per photo and gallery, as soon as its capture data
// is known: a stored tier of a cloud frame comes first without it.
void KavelonApp::count_camera(const PhotoId& id, const kavelon_image::ExifSummary& exif) {
    if (exif.is_empty() || !viewer.viewed.insert(id).second) return;
    if (const auto camera = kavelon_image::exif::camera_identity(exif)) {
        site.session_cameras.record(*camera);
        site.pending_cameras.record(*camera);
    }
}

}  // namespace kavelon_app
