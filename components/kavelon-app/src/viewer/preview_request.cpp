/*
 * Builds the viewer's preview request from the photo, its recipe and the current settings. The
 * settings are copied at the time of the call, so a later change reaches only requests made
 * afterwards.
 */
#include "viewer/preview_request.hpp"

namespace kavelon_app::viewer {

std::uint32_t preview_cap(kavelon_settings::PreviewDetail detail) {
    const auto index = static_cast<std::size_t>(detail);
    // A detail value outside the table falls back to the first choice instead of reading past its
    // end.
    return index < std::size(kavelon_preview::MAX_SIDE_CHOICES) ? kavelon_preview::MAX_SIDE_CHOICES[index]
                                                                  : kavelon_preview::MAX_SIDE_CHOICES[0];
}

kavelon_preview::Request preview_request(const KavelonApp& app, const PhotoId& id, const std::filesystem::path& path,
                                         const kavelon_domain::EditRecipe& recipe, bool original) {
    const kavelon_settings::AppSettings& settings = app.chrome.general;
    kavelon_preview::Request request;
    request.id = id;
    request.path = path;
    request.recipe = recipe;
    request.max_side = preview_cap(settings.detail);
    // The original is only ever shown, never measured.
    request.want_histogram = !original && app.gallery.ui.histogram;
    request.original = original;
    request.hash_algorithm = settings.hash;
    // The cast goes by number, so the enumerators of both encoding types must keep matching
    // values.
    request.encoding = static_cast<kavelon_preview::PreviewCacheEncoding>(settings.cache_encoding);
    request.lang = app.chrome.language;
    return request;
}

}  // namespace kavelon_app::viewer
