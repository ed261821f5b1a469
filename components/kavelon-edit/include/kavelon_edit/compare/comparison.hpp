#pragma once
// The compare and edit view's state: two to four frames side by side, or
// one in the single editor, each with its own recipe, view and render
// state, the view-wide switches, the edit history and the channels to the
// view's render worker. UI thread only; drawing is the window's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_edit/compare/crop_ratio.hpp"
#include "kavelon_edit/compare/entry.hpp"
#include "kavelon_edit/compare/outcome.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_edit/render/engine.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_edit {

// A burst of wheel straighten steps with pauses shorter than this is one
// history step.
inline constexpr double kWheelGesturePause = 0.4;

// At most this many undo steps; a new change empties the redo stack, so
// both stacks together never hold more.
inline constexpr std::size_t kHistoryDepth = 100;

// What a view needs of the window around it.
struct CompareServices {
    std::shared_ptr<FrameTextures> textures;
    std::shared_ptr<kavelon_base::Repainter> repaint;
    render::DecodeFn decode = render::decode_preview;
    render::SpawnFn spawn = [](std::shared_ptr<kavelon_base::Repainter> repaint, render::DecodeFn decode) {
        return render::spawn_engine(std::move(repaint), std::move(decode));
    };
};

// The keyboard and wheel of this frame, as far as the held chords need it.
struct HeldInput {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    float zoom_factor = 1.0f;  // a pinch or zoom gesture this frame when not 1
    float scroll_x = 0.0f;     // smooth scroll this frame
    float scroll_y = 0.0f;
};

struct Glide {
    std::size_t frame = 0;
    Pan start;
    Pan target;
    double start_time = 0.0;  // input clock, seconds
};

struct Comparison {
    // Starts the render worker and asks it to load every frame. `textures`
    // are the window's own previews of these photos, shown until the first
    // render arrives; the view never frees them. The caller guarantees two
    // to four frames, or one for the single editor.
    Comparison(std::vector<CompareFrame> frames,
               const std::map<kavelon_domain::PhotoId, TextureRef>& textures, CompareServices services);

    // Stored or carried-over recipes, installed as they are: no history, no
    // normalisation, no synchronisation. The first pair of a photo wins.
    void seed_recipes(std::span<const std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipe>> pairs);
    // One edit step: the normalised recipe goes to the frame, or to every
    // frame while edits are synchronised.
    void set_recipe(std::size_t index, const kavelon_domain::EditRecipe& recipe);
    void set_crop(std::size_t index, const kavelon_domain::NormalizedCrop& crop);
    // "Full frame": crop and straighten back to neutral, one step.
    void reset_crop(std::size_t index);
    void apply_active_to_all();

    std::optional<kavelon_domain::PhotoId> active_photo_id() const;
    // Local files only: no remote version.
    std::vector<FrameRecipe> recipes() const;
    std::vector<kavelon_domain::PhotoId> photo_ids() const;

    // The stored part of the view. The single editor reports the stored
    // full-screen choice, not its own.
    kavelon_settings::CompareUiState ui_state() const;
    void apply_ui_state(const kavelon_settings::CompareUiState& state);

    // Closes the open gesture, then removes the frame, its mark and its
    // place in the history, and lists its photo in `outcome.removed` (and
    // its recipe in `outcome.removed_edits` while an edit is not stored).
    void remove_frame(std::size_t index, CompareOutcome& outcome);
    void move_active(std::size_t index);

    // History.
    void note_change();
    void commit_edit();
    void undo();
    void redo();
    // End of each frame of the view: a wheel burst closes after its pause,
    // any other gesture once no pointer button is held. `now` is the input
    // clock in seconds.
    void close_gestures(double now, bool pointer_held);
    bool can_undo() const { return !undo_stack.empty() || pending_snapshot.has_value(); }
    bool can_redo() const { return !redo_stack.empty(); }
    // True once after an edit step was recorded, undone or redone: the
    // moment the application may store `recipes()` so that nothing edited
    // is lost when the program ends with the view open.
    bool take_unsaved_edits() { return std::exchange(unsaved_edits, false); }

    // Synchronisation: in effect while the switch is on or its chord held.
    void refresh_temp_sync(const HeldInput& input);
    bool view_sync() const { return sync_view || held_sync_view; }
    bool edit_sync() const { return sync_edits || held_sync_edits; }
    bool crop_sync() const { return sync_crop || held_sync_crop; }
    // While view sync is in effect every frame takes this frame's zoom and
    // pan; view changes never reach the history.
    void spread_view(std::size_t from);
    // Turning edit sync on copies the active frame's recipe to every frame.
    void set_sync_edits(bool on);

    // Rendering.
    void request_render(std::size_t index);
    void request_render_all();
    // Applies the worker's messages; once per frame, before drawing.
    void poll();

    std::optional<std::size_t> active = 0;
    std::optional<Glide> glide;
    std::optional<double> wheel_gesture_at;
    std::optional<std::size_t> reference;
    kavelon_base::Sender<render::Command> commands;
    kavelon_base::Receiver<render::Message> messages;
    std::optional<EditSnapshot> pending_snapshot;
    std::vector<Entry> entries;
    kavelon_settings::KeyBindings keybindings;  // as they were when the view opened
    std::vector<std::uint8_t> marks;            // 0 none, 1 to delete, 2 keeper
    std::vector<EditSnapshot> undo_stack;       // oldest first
    std::vector<EditSnapshot> redo_stack;       // oldest first
    kavelon_domain::DifferenceSettings difference;
    kavelon_domain::OverlaySettings overlay;
    kavelon_domain::PublicationSettings publication;
    float column_split = 0.5f;
    float row_split = 0.5f;
    bool panel_shown = false;
    bool fullscreen = true;
    bool stored_fullscreen = true;
    bool single_editor = false;
    bool golden_mode = false;
    bool crop_tool = false;
    bool sync_view = true;
    bool sync_edits = true;
    bool sync_crop = true;
    bool held_sync_view = false;
    bool held_sync_edits = false;
    bool held_sync_crop = false;
    bool held_original = false;
    bool held_original_blocked = false;  // a zoom or scroll came during this Ctrl hold
    bool before_after = false;
    bool show_exif = false;
    bool show_histogram = false;
    bool marks_changed = false;
    bool applying_history = false;
    bool unsaved_edits = false;
    kavelon_settings::EditPanelMode edit_panel = kavelon_settings::EditPanelMode::Automatic;
    kavelon_settings::EditPanelSide edit_side = kavelon_settings::EditPanelSide::Right;
    CropAspect crop_aspect = CropAspect::Free;

private:
    Comparison(std::vector<CompareFrame> frames,
               const std::map<kavelon_domain::PhotoId, TextureRef>& textures,
               std::shared_ptr<FrameTextures> frame_textures, render::EngineChannels channels);
    EditSnapshot snapshot() const;
    bool is_target(std::size_t frame, std::size_t index, bool synced) const;
    void forget_in_history(std::size_t index);
    void apply_message(render::Message message);
    void restore(std::vector<EditSnapshot>& take_from, std::vector<EditSnapshot>& save_to);

    std::shared_ptr<FrameTextures> textures_;
};

}  // namespace kavelon_edit
