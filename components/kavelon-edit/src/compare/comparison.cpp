/*
 * Builds the comparison's entries and turns recipe changes into requests for the render worker.
 * Construction queues one load per frame; later changes are written into the entries first and
 * then asked for with request_render or request_render_all. Edits pass through note_change, which
 * snapshots the old recipes for undo, while seeding leaves the history alone.
 */
#include "kavelon_edit/compare/comparison.hpp"

#include <algorithm>
#include <ranges>

namespace kavelon_edit {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;

Comparison::Comparison(std::vector<CompareFrame> frames, const std::map<PhotoId, TextureRef>& textures,
                       CompareServices services)
    : Comparison(std::move(frames), textures, services.textures,
                 services.spawn(std::move(services.repaint), std::move(services.decode))) {}

Comparison::Comparison(std::vector<CompareFrame> frames, const std::map<PhotoId, TextureRef>& textures,
                       std::shared_ptr<FrameTextures> frame_textures, render::EngineChannels channels)
    : commands(std::move(channels.commands)),
      messages(std::move(channels.messages)),
      textures_(std::move(frame_textures)) {
    const i18n::Lang lang = i18n::current_lang();
    // The load goes out before the moves below empty the frame's id and path. It carries a neutral
    // recipe; seed_recipes asks for a new render where the stored one differs.
    for (CompareFrame& frame : frames) {
        (void)commands.send(render::Command{render::Command::Load{frame.id, frame.path, EditRecipe{}, lang}});
        Entry entry;
        if (const auto it = textures.find(frame.id); it != textures.end()) {
            entry.texture = FrameTexture::borrowed(it->second);
        }
        entry.id = std::move(frame.id);
        entry.name = std::move(frame.name);
        entry.path = std::move(frame.path);
        entries.push_back(std::move(entry));
    }
    marks.assign(entries.size(), 0);
}

void Comparison::seed_recipes(std::span<const std::pair<PhotoId, EditRecipe>> pairs) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto pair = std::ranges::find(pairs, entries[i].id, &std::pair<PhotoId, EditRecipe>::first);
        if (pair == pairs.end() || pair->second == entries[i].recipe) continue;
        entries[i].recipe = pair->second;
        entries[i].rendered_recipe.reset();
        request_render(i);
    }
}

void Comparison::set_recipe(std::size_t index, const EditRecipe& recipe) {
    // Must run before any entry is written, since the pending snapshot has to hold the old
    // recipes.
    note_change();
    const EditRecipe normalized = recipe.normalized();
    const bool synced = edit_sync();
    bool reference_changed = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!is_target(i, index, synced)) continue;
        entries[i].recipe = normalized;
        reference_changed = reference_changed || reference == i;
    }
    // A difference image also depends on the reference's recipe, so a changed reference makes
    // every frame's image stale, not just the targets'.
    if (difference.enabled && reference_changed) {
        request_render_all();
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (is_target(i, index, synced)) request_render(i);
    }
}

bool Comparison::is_target(std::size_t frame, std::size_t index, bool synced) const {
    return synced || frame == index;
}

std::optional<PhotoId> Comparison::active_photo_id() const {
    if (!active || *active >= entries.size()) return std::nullopt;
    return entries[*active].id;
}

std::vector<FrameRecipe> Comparison::recipes() const {
    std::vector<FrameRecipe> out;
    out.reserve(entries.size());
    // With no remote version the recipe is stamped from the local file, the same stamp that
    // stored_recipes looks it up by.
    for (const Entry& e : entries) out.push_back({e.id, e.path, std::nullopt, e.recipe});
    return out;
}

std::vector<PhotoId> Comparison::photo_ids() const {
    std::vector<PhotoId> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(e.id);
    return out;
}

void Comparison::move_active(std::size_t index) {
    if (index >= entries.size() || active == index) return;
    const std::optional<std::size_t> previous = active;
    active = index;
    // Only the crop tool makes an image depend on which frame is active: the old frame gets its
    // crop back and the new one is shown uncropped.
    if (!crop_tool) return;
    if (previous) request_render(*previous);
    request_render(index);
}

}  // namespace kavelon_edit
