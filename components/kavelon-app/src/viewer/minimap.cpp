/*
 * Draws the small whole-photo map as layers in painter's order: a dark rounded backing, the
 * slightly dimmed photo, a white outline of the part in view, then a thin grey border. The outline
 * is left out when minimap_view_outline returns nothing.
 */
#include "kavelon_app/viewer/minimap.hpp"

#include "kavelon_ui/colour.hpp"

namespace kavelon_app::viewer {

namespace {
ImVec2 im(Vec2 v) { return {v.x, v.y}; }
}  // namespace

void Minimap::draw(const Rect& minimap, ImDrawList& painter, ImTextureID texture, const Rect& image, const Rect& view) {
    using kavelon_ui::premultiplied;
    painter.AddRectFilled(ImVec2(minimap.min.x - 3.0f, minimap.min.y - 3.0f), ImVec2(minimap.max.x + 3.0f, minimap.max.y + 3.0f),
                          premultiplied(0, 0, 0, 150), 4.0f);
    painter.AddImage(texture, im(minimap.min), im(minimap.max), ImVec2(0, 0), ImVec2(1, 1), premultiplied(210, 210, 210, 210));
    if (const auto part = minimap_view_outline(minimap, image, view)) {
        // A 1.5-point stroke lying wholly outside the visible part.
        painter.AddRect(ImVec2(part->min.x - 0.75f, part->min.y - 0.75f), ImVec2(part->max.x + 0.75f, part->max.y + 0.75f),
                        IM_COL32_WHITE, 0.0f, ImDrawFlags_None, 1.5f);
    }
    // Insetting by half the one-point stroke keeps the border wholly on the map, not straddling
    // its edge.
    painter.AddRect(ImVec2(minimap.min.x + 0.5f, minimap.min.y + 0.5f), ImVec2(minimap.max.x - 0.5f, minimap.max.y - 0.5f),
                    premultiplied(140, 140, 140, 140), 0.0f, ImDrawFlags_None, 1.0f);
}

}  // namespace kavelon_app::viewer
