// One compare cell: the frame, the pointer, the painting and the menu.

#include <algorithm>
#include <cfloat>

#include "cell_crop.hpp"
#include "kavelon_app/compare/cell.hpp"
#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_app/compare/edited_badge.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_app/tags/tag_drag.hpp"
#include "kavelon_app/viewer/histogram_panel.hpp"
#include "kavelon_i18n/keys.hpp"
#include "style.hpp"

namespace kavelon_app::compare::cell {

namespace {

// Draws one compare cell for one frame of the interface and reports what the user did there.
// draw_cell fixes the geometry in a Layout, submits the crop widgets and then one invisible button
// over the picture area, and reads clicks, pans, the wheel, tag drops and the context menu from
// that button. Painting follows on the window's draw list, clipped to the picture area. The entry
// is read but not changed: requests go into a CellResult, which apply_cell_results later applies
// to the comparison. The order matters, because the hover and drop tests refer to the item
// submitted last.
ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// Where the cell's pieces lie and what it shows.
struct Layout {
    // Outer rectangle: the picture size plus FRAME_MARGIN on each side, so `area` inside it has
    // exactly the size that picture_size gave.
    Rect frame;  // the bordered frame around the picture area
    Rect area;   // R
    std::optional<Vec2> texture;
    float fit = 1.0f;
    bool crop_mode = false;
    // Set only in crop mode, which itself needs a texture, so code that finds a ratio here may
    // dereference `texture`. Empty in crop mode means a free crop.
    std::optional<float> fixed_ratio;  // fixed-frame cropping
};

Layout lay_out(const kavelon_edit::Entry& entry, const CellContext& cell, Vec2 top_left, Vec2 size) {
    Layout l;
    l.frame = {top_left, {top_left.x + size.x + 2 * FRAME_MARGIN, top_left.y + size.y + 2 * FRAME_MARGIN}};
    l.area = {{top_left.x + FRAME_MARGIN, top_left.y + FRAME_MARGIN}, {l.frame.max.x - FRAME_MARGIN, l.frame.max.y - FRAME_MARGIN}};
    if (entry.texture) {
        const kavelon_edit::TextureRef& ref = entry.texture->ref();
        l.texture = Vec2{static_cast<float>(ref.width), static_cast<float>(ref.height)};
        l.fit = viewer::fit_scale(l.area.size(), l.texture);
    }
    // The crop tool is one switch for the view, but only the active cell with a loaded texture
    // reacts to it.
    l.crop_mode = cell.is_active && entry.texture && cell.crop_tool;
    if (l.crop_mode) l.fixed_ratio = kavelon_edit::aspect_ratio(cell.crop_aspect);
    return l;
}

// Release of the primary button on the picture without a drag: the
// second click of a double click asks for the viewer, any other is a
// click. `activated`: the picture's button reported a release over it.
void clicks(bool activated, const Layout& l, const CellContext& cell, CellResult& out) {
    // The second press and its release arrive in different frames, so a flag in the window's state
    // storage carries the fact across. The ID is taken under the cell's PushID, which gives each
    // cell its own flag.
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID second = ImGui::GetID("second_click");
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) storage.SetBool(second, true);
    const float threshold = ImGui::GetIO().MouseDragThreshold;
    // The button also answers to the secondary button, so `activated` alone does not prove a
    // primary click.
    if (!activated || !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return;
    const bool double_click = storage.GetBool(second);
    storage.SetBool(second, false);
    // ImGui keeps the largest travel since the press as a square, hence the squared threshold.
    // With a threshold of 6, a travel of 5 gives 25 against 36 and is a click; a travel of 6 gives
    // 36 and is a drag.
    if (ImGui::GetIO().MouseDragMaxDistanceSqr[0] >= threshold * threshold) return;
    // In crop mode and in the single editor the second click counts as a plain click.
    if (double_click && !l.crop_mode && !cell.single_editor) {
        out.menu_action = CellMenu::of(CellMenu::Case::OpenInViewer);
    } else {
        out.clicked = true;
    }
}

void pointer(kavelon_ui::UiContext& ctx, bool activated, const Layout& l, const CellContext& cell, CellResult& out) {
    clicks(activated, l, cell, out);
    // Outside crop mode a held primary drag pans by this frame's movement alone; apply_view_fields
    // adds these steps up.
    if (!l.crop_mode && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        out.pan_delta = {d.x, d.y};
    }
    // In crop mode the crop widgets lie over the picture's button and can take the hover from it,
    // so the wheel also counts wherever the pointer is inside the area.
    if (!ImGui::IsItemHovered() && !(l.crop_mode && pointer_in_rect(ctx, l.area))) return;
    const CellWheel wheel = cell_wheel(ctx.input(), l.crop_mode, ImGui::GetIO().DisplaySize.y);
    out.straighten_delta += wheel.straighten_delta;
    // A factor of practically 1 stays unreported, since any reported factor marks the view as
    // changed and makes it spread to other frames.
    if (std::abs(wheel.zoom_factor - 1.0f) > ZOOM_CHANGE_THRESHOLD) out.zoom_factor = wheel.zoom_factor;
}

// A tag dragged from the tag window onto the picture: outlined while it
// hovers, assigned when dropped on a frame that lacks it.
void tag_drop(const Rect& frame, const CellContext& cell, CellResult& out) {
    // The drop target is the last submitted item, here the picture's button, so this must run
    // before another item is submitted.
    if (!ImGui::BeginDragDropTarget()) return;
    if (const auto hovering = tag_drag::accept()) {
        ImGui::GetWindowDrawList()->AddRect(ImVec2(frame.min.x - 2, frame.min.y - 2), ImVec2(frame.max.x + 2, frame.max.y + 2),
                                            style::selection(), 2.0f, ImDrawFlags_None, 1.5f);
        const bool carried = std::ranges::any_of(cell.tags, [&](const kavelon_domain::Tag& t) { return t.id == hovering->tag; });
        // The action is a toggle: dropping a tag the frame already has would take it away, so such
        // a drop does nothing.
        if (hovering->released && !carried) out.menu_action = CellMenu::toggle_tag(hovering->tag);
    }
    ImGui::EndDragDropTarget();
}

void placeholder(ImDrawList& painter, const Rect& area, const kavelon_edit::Entry& entry) {
    const std::string text = entry.error ? entry.error->str() : std::string(i18n::tr(i18n::keys::loading_dots));
    ImFont* font = ImGui::GetFont();
    // Measured at the same size of 14 that AddText uses and without wrapping, or the text would
    // sit off centre.
    const ImVec2 size = font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, text.c_str());
    const Vec2 c = area.centre();
    painter.AddText(font, 14.0f, ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f),
                    entry.error ? style::error_text() : style::weak_text(), text.c_str());
}

// The picture with the crop tool or the overlay; gives the picture's
// rectangle as painted.
Rect paint_picture(ImDrawList& painter, const kavelon_edit::Entry& entry, const CellContext& cell, const Layout& l,
                   const CropDrag& drag, CellResult& out) {
    const View view{entry.zoom, entry.pan};
    std::optional<crop::FixedView> fixed;
    if (l.fixed_ratio) {
        fixed = fixed_frame_mode(painter, l.area, *l.fixed_ratio, l.fit, *l.texture, view, drag,
                                 out.zoom_factor.value_or(1.0f), out);
        // The wheel factor went to fixed_frame_mode above. It is withdrawn here so that
        // apply_view_fields does not multiply the zoom by it as well.
        out.zoom_factor.reset();
    }
    const Rect picture = fixed ? fixed->picture : crop::picture_rect(l.area, l.fit, *l.texture, view);
    painter.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(entry.texture->ref().id)), im(picture.min),
                     im(picture.max));
    if (fixed) {
        paint_fixed_frame(painter, l.area, *fixed, cell.overlay);
    } else if (l.crop_mode) {
        paint_free_crop(painter, l.area, picture, entry.recipe.crop);
        if (drag.free_crop) {
            out.crop = drag.free_crop;
            out.pan_delta = {};
        }
    } else if (!cell.crop_tool) {
        overlay::draw_overlay(painter, picture, cell.overlay);
    }
    return picture;
}

// Runs with or without a texture, so marks also show over the placeholder. Later calls paint over
// earlier ones.
void paint_over(kavelon_ui::UiContext& ctx, ImDrawList& painter, const kavelon_edit::Entry& entry, const CellContext& cell,
                const Rect& area) {
    draw_mark(painter, area, cell.mark);
    if (!entry.recipe.is_identity()) draw_edited_badge(painter, area, cell.mark != 0 ? 26.0f : 0.0f);
    if (cell.show_exif && entry.exif) draw_exif_overlay(painter, area, *entry.exif, ctx.monospace_font());
    if (cell.show_histogram && !entry.is_difference && entry.histograms) histogram::draw(painter, area, *entry.histograms);
}

// Rectangles that miss or merely touch each other give an empty Rect. For x ranges 0 to 100 and
// 120 to 200 the result would run from 120 to 100, a width of -20, so Rect{} is returned.
Rect intersection(const Rect& a, const Rect& b) {
    const Rect r{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)}, {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
    return r.width() > 0.0f && r.height() > 0.0f ? r : Rect{};
}

void menu(kavelon_ui::UiContext& ctx, const CellContext& cell, const Rect& menu_rect, CellResult& out) {
    constexpr const char* POPUP = "compare_cell_menu";
    // Still asks about the picture's button: nothing between its submission and this call may
    // submit another item.
    const bool secondary = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (secondary && pointer_in_rect(ctx, menu_rect)) ImGui::OpenPopup(POPUP);
    // Once open, the popup has to be submitted in every frame, wherever the pointer is by then.
    if (!ImGui::IsPopupOpen(POPUP)) return;
    std::optional<CellMenu> slot;
    cell_context_menu(POPUP, cell, slot);
    // Without a pick, an action already reported by a double click or a tag drop stays in place.
    if (slot) out.menu_action = std::move(slot);
}

}  // namespace

CellResult draw_cell(kavelon_ui::UiContext& ctx, const kavelon_edit::Entry& entry, const CellContext& cell,
                     float column_width, float row_height) {
    CellResult out;
    // Keeps the fixed widget names, the popup and the stored click flag apart between cells.
    ImGui::PushID(static_cast<int>(cell.cell_index));
    const std::string status = caption_status(entry, cell);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (cell.caption_above) draw_caption(entry, status, cell.is_reference, column_width);
    const ImVec2 top = cell.caption_above ? ImVec2(origin.x, ImGui::GetCursorScreenPos().y) : origin;
    const Layout l = lay_out(entry, cell, {top.x, top.y}, picture_size(column_width, row_height));
    if (l.texture) out.fit_scale = l.fit;

    CropDrag drag;
    if (l.fixed_ratio) drag = fixed_frame_widget(crop::fixed_frame(l.area, *l.fixed_ratio));
    const Rect shown_before = l.texture ? crop::picture_rect(l.area, l.fit, *l.texture, {entry.zoom, entry.pan}) : Rect{};
    if (l.crop_mode && !l.fixed_ratio) drag = free_crop_widgets(shown_before, entry.recipe.crop);
    // The crop widgets and the caption have moved the cursor, so the picture's button is placed
    // explicitly.
    ImGui::SetCursorScreenPos(im(l.area.min));
    const bool activated = ImGui::InvisibleButton("picture", im(l.area.size()),
                                                  ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    pointer(ctx, activated, l, cell, out);
    tag_drop(l.frame, cell, out);

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRect(im(l.frame.min), im(l.frame.max), cell.is_active ? style::selection() : style::border(), 4.0f,
                    ImDrawFlags_None, 2.0f);
    // A zoomed or panned picture can reach beyond the area. The frame's border lies outside it and
    // is therefore painted before the clip.
    painter.PushClipRect(im(l.area.min), im(l.area.max), true);
    Rect menu_rect = l.area;
    if (l.texture) {
        menu_rect = intersection(paint_picture(painter, entry, cell, l, drag, out), l.area);
    } else {
        placeholder(painter, l.area, entry);
    }
    paint_over(ctx, painter, entry, cell, l.area);
    painter.PopClipRect();
    menu(ctx, cell, menu_rect, out);

    // Puts the cursor at the frame's lower left edge, where a caption below starts and where the
    // layout continues otherwise.
    ImGui::SetCursorScreenPos(ImVec2(l.frame.min.x, l.frame.max.y));
    if (!cell.caption_above) draw_caption(entry, status, cell.is_reference, column_width);
    ImGui::PopID();
    return out;
}

}  // namespace kavelon_app::compare::cell
