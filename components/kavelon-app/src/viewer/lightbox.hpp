#pragma once
// The full-screen viewer's window: what the host prepares for it each
// frame, and what the user asked for in that frame, which the host applies
// after the window in a fixed order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_domain/tag.hpp"

namespace kavelon_app::viewer {

enum class Rotation : std::uint8_t { None, Right, Left };

struct LightboxRequests {
    bool close = false;
    bool toggle_pick = false;
    bool toggle_mark = false;
    std::optional<PageDirection> page;
    bool start_comparison = false;
    bool clear_selection = false;
    bool copy_image = false;  // starts as the copy-image key
    bool histogram_toggled = false;
    bool exif_toggled = false;
    bool edit = false;
    bool reset = false;
    Rotation rotation = Rotation::None;
    std::optional<CopyText> copy_text;
    std::optional<kavelon_domain::TagId> toggle_tag;
    std::optional<NewTag> create_tag;

    // The frame menu's choices on top of the window's own.
    void merge(const CellMenu& menu);
};

// The shown frame as the window reads it.
struct LightboxFrame {
    std::size_t index = 0;
    PhotoId id;
    std::string name;
    std::string caption;
    std::optional<std::pair<std::size_t, std::size_t>> position;  // 1-based place, count
    std::optional<std::filesystem::path> path;
    bool picked = false;
    bool marked = false;
    bool edited = false;
    // The preview, else the thumbnail; none while neither is there.
    std::optional<kavelon_ui::TextureHandle> texture;
    SharedTexture preview;  // keeps the preview's texture for the frame
    std::vector<kavelon_domain::Tag> tags;
    std::vector<kavelon_domain::Tag> frame_tags;
};

// Draws the window over `content` and fills `requests`; zoom, pan and the
// wheel accumulation are worked on in `view`.
void draw_lightbox(KavelonApp& app, kavelon_ui::UiContext& ctx, const Rect& content, const LightboxFrame& frame,
                   ViewState& view, LightboxRequests& requests);

// After the window, in this order: rotation and reset, the editor, close,
// page, pick, mark, the panel switches, the clipboard, tags, clearing the
// selection and the comparison.
void apply_requests(KavelonApp& app, const LightboxRequests& requests, const LightboxFrame& frame,
                    kavelon_ui::UiContext& ctx);

// The pieces of the window, top to bottom.
void lightbox_top_bar(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame,
                      LightboxRequests& requests);
// The frame's right-click menu on the image area just drawn.
void lightbox_context_menu(KavelonApp& app, const LightboxFrame& frame, LightboxRequests& requests);
// What the menu offers for the shown frame.
[[nodiscard]] CellMenuInput frame_menu_input(const KavelonApp& app, const LightboxFrame& frame);
void lightbox_image_area(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame, ViewState& view,
                         LightboxRequests& requests);

// The key hint below the image at this zoom, and the height it takes
// wrapped at `width` with the space above it: the image area leaves that
// much room, so the hint is always read whole.
[[nodiscard]] std::string hint_text(float zoom);
[[nodiscard]] float hint_reserve(const std::string& hint, float width);

// "Label (chord)" when the action has a chord, else the label.
[[nodiscard]] std::string with_chord(std::string_view label, const kavelon_settings::KeyBindings& bindings,
                                     kavelon_settings::Action action);

}  // namespace kavelon_app::viewer
