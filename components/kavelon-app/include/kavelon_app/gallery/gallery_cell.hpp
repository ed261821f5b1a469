#pragma once
// One frame of the gallery: a tile (`photo_cell`) or a list row
// (`list_row`). A cell changes nothing; it reports clicks, a dropped tag and
// its menu's choices in a `CellOutcome`, recorded into the frame's
// `GalleryActions`. Its look is data (`cell_style`, `cell_marks`,
// `thumbnail_quad`, `caption`); the class only draws it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/gallery/colours.hpp"
#include "kavelon_app/gallery/gallery_actions.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_ui/texture_manager.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

struct CellInput {
    std::optional<Rgba> series_color;
    const kavelon_gallery::GalleryItem* frame = nullptr;  // never null when drawn
    std::vector<Tag> frame_tags;
    std::span<const Tag> all_tags;
    std::optional<kavelon_ui::TextureHandle> thumbnail;
    std::optional<std::string_view> failure;  // why there is no thumbnail
    std::size_t selection_count = 0;
    bool is_picked = false;
    bool is_active = false;
    bool is_tag_marked = false;
    bool is_marked = false;
    bool is_edited = false;
    bool is_exported = false;
    std::uint8_t quarter_turns = 0;  // clockwise
};

struct CellOutcome {
    std::optional<TagId> assign_tag;
    std::optional<TagId> toggle_tag;
    std::optional<NewTag> new_tag;
    std::optional<CopyText> copy_text;
    bool pick = false;
    bool clicked = false;
    bool toggle_mark = false;
    bool open = false;
    bool compare = false;
    bool clear_selection = false;
    bool range = false;
    bool additive = false;

    // The menu's choices on top of the cell's own.
    void merge(const CellMenu& menu);
    // Into the frame's requests, with the frame's photo id where needed.
    static void record(const CellOutcome& outcome, const kavelon_gallery::GalleryItem& frame,
                       GalleryActions& actions);
    friend bool operator==(const CellOutcome&, const CellOutcome&) = default;
};

enum class FrameRole : std::uint8_t { Marked, Selection, TagMarked, Active, Outline };
enum class FillRole : std::uint8_t { None, Active, SeriesTint };

struct CellStyle {
    FrameRole frame = FrameRole::Outline;
    FillRole fill = FillRole::None;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The first state that holds: marked, picked, tag-marked, active, plain.
[[nodiscard]] CellStyle cell_style(const CellInput& input);

// One label of the marks line.
struct MarkChip {
    std::string text;
    std::optional<Rgba> ink;  // none: the theme's weak text
    std::optional<Rgba> background;
    std::optional<std::string> hover;
    friend bool operator==(const MarkChip&, const MarkChip&) = default;
};

// The marks in their order; `small` keeps only the first tag.
[[nodiscard]] std::vector<MarkChip> cell_marks(const CellInput& input, bool small);

// The capture time and where it came from: "EXIF", "Disk" or the file.
[[nodiscard]] std::string caption(const kavelon_gallery::GalleryItem& frame);

// Corners top-left, top-right, bottom-right, bottom-left, and the texture
// corner each one shows: the image fitted into the area, centred, turned
// clockwise by the quarter turns.
struct ThumbnailQuad {
    std::array<ImVec2, 4> corners;
    std::array<ImVec2, 4> uvs;
};
[[nodiscard]] ThumbnailQuad thumbnail_quad(ImVec2 min, ImVec2 max, int width, int height,
                                           std::uint8_t quarter_turns);

class GalleryCell {
public:
    GalleryCell(kavelon_ui::UiContext& ctx, CellContextMenu& menu) : ctx_(ctx), menu_(menu) {}

    // In an area of `size` at the cursor; the cursor then moves on as
    // after one item of that size.
    CellOutcome photo_cell(const CellInput& input, ImVec2 size, bool small);
    CellOutcome list_row(const CellInput& input, ImVec2 size);

    static void paint_thumbnail(ImDrawList& list, ImVec2 min, ImVec2 max, const kavelon_ui::TextureHandle& texture,
                                std::uint8_t quarter_turns);
    static void paint_decode_failure(ImDrawList& list, ImVec2 min, ImVec2 max);
    // Chips wrap at `right`; lines below `bottom` are left out.
    static void marks_line(const CellInput& input, bool small, float right, float bottom);
    [[nodiscard]] static float marks_height(const CellInput& input, bool small, float width);

private:
    struct Area {
        ImVec2 min;
        ImVec2 max;
        ImGuiID id;
    };
    Area begin(const CellInput& input, ImVec2 size, float margin);
    CellOutcome finish(const CellInput& input, const Area& area, CellOutcome outcome);
    void thumbnail_area(const CellInput& input, ImVec2 min, ImVec2 max);
    bool mark_button(const CellInput& input);

    kavelon_ui::UiContext& ctx_;
    CellContextMenu& menu_;
};

}  // namespace kavelon_app
