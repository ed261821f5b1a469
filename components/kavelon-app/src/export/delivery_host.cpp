// The frames the delivery window sends, and its per-frame poll.

#include <unordered_set>

#include "kavelon_app/app.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

using kavelon_settings::DeliveryContent;

// How often a running session is polled while nothing else draws.
constexpr double POLL_SECONDS = 0.25;

// A frame of the Disk or of a public link has no local path to send.
bool local_file(const kavelon_gallery::GalleryItem& item) {
    // Accepts only paths that begin with a slash. The empty test must come first, because front()
    // on an empty string is undefined.
    return item.media_path && !item.media_path->empty() && item.media_path->native().front() == '/';
}

}  // namespace

// Walks the gallery and not the list of target ids, so the files come out in gallery order and a
// target that is not in the gallery is left out. The set keeps each membership test cheap.
std::vector<DeliveryFile> KavelonApp::delivery_files() {
    std::vector<DeliveryFile> files;
    if (!gallery.gallery) return files;
    const std::vector<PhotoId> ids = copy_target_ids();
    const std::unordered_set<PhotoId> targets(ids.begin(), ids.end());
    const DeliveryContent content = chrome.general.delivery;
    const std::uint8_t quality = chrome.general.quality;
    for (const auto& item : gallery.gallery->items) {
        if (!targets.contains(item.id) || !local_file(item)) continue;
        const std::filesystem::path& path = *item.media_path;
        std::optional<kavelon_domain::EditRecipe> recipe = stored_recipe(item.id, path);
        const auto edited = [&](kavelon_domain::EditRecipe r) {
            return DeliveryFile{kavelon_export::routing::edited_file_name(item.name), path, std::move(r), true, quality};
        };
        if (content == DeliveryContent::Edited) {
            // A frame without a stored recipe is still sent here, with a default one, while Both
            // adds an edited copy only where a recipe exists. For two frames of which one has a
            // recipe, Originals gives 2 files, Edited 2 and Both 3.
            files.push_back(edited(recipe.value_or(kavelon_domain::EditRecipe{})));
            continue;
        }
        files.push_back(DeliveryFile{item.name, path, std::nullopt, false, quality});
        if (content == DeliveryContent::Both && recipe) files.push_back(edited(*recipe));
    }
    return files;
}

void KavelonApp::poll_delivery(kavelon_ui::UiContext& ctx) {
    // True means that the session was revoked and the panel has already reset itself, so the
    // message has to live in the application's status line.
    if (exports.delivery.tick(backends.delivery.get())) {
        chrome.status = i18n::Message(i18n::keys::the_receiving_device_ended_the_session);
    }
    const DeliveryPanel& panel = exports.delivery;
    // Closing, an error or a finished transfer ends the repaint requests, so an idle window causes
    // no further redraws.
    const bool polling = panel.open && !panel.error && !panel.finished && (panel.running || panel.internet.running);
    if (polling && ctx.repainter()) ctx.repainter()->request_repaint_after(std::chrono::duration<double>(POLL_SECONDS));
}

}  // namespace kavelon_app
