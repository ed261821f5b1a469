/*
 * Paints the composition guide over a picture: grid lines of the chosen kind, and the story safe
 * zones. draw_overlay derives one line colour from the settings and passes it to both parts, which
 * are switched on independently. LineColour holds channels already multiplied by alpha, and
 * draw_colour packs them for ImGui just before drawing. The zones are measured inside story_frame,
 * not across the whole picture.
 */
#include <algorithm>
#include <cmath>

#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_ui/colour.hpp"

namespace kavelon_app::compare::overlay {

namespace {

using kavelon_domain::OverlayKind;

// Width over height: 9 / 16 = 0.5625.
constexpr float STORY_RATIO = 0.5625f;
// Both zones are shares of the story frame's height, so a frame 900 high has 126 at the top and
// 180 at the bottom.
constexpr float TOP_ZONE = 0.14f;
constexpr float BOTTOM_ZONE = 0.2f;
// The two shares add up to 1, so the lines lie equally far from opposite edges.
constexpr float GOLDEN_NEAR = 0.381966f;
constexpr float GOLDEN_FAR = 0.618034f;

std::uint8_t times_alpha(std::uint8_t channel, std::uint8_t alpha) {
    // The product is formed as an int, so 255 * 255 does not overflow, and dividing by 255.0 keeps
    // the fraction for rounding: 200 at alpha 128 gives 100.39, stored as 100.
    return static_cast<std::uint8_t>(std::lround(channel * alpha / 255.0));
}

ImU32 draw_colour(const LineColour& c) { return kavelon_ui::premultiplied(c.r, c.g, c.b, c.a); }

void vertical(ImDrawList& p, const Rect& r, float x, ImU32 colour) {
    p.AddLine(ImVec2(x, r.min.y), ImVec2(x, r.max.y), colour, 1.0f);
}
void horizontal(ImDrawList& p, const Rect& r, float y, ImU32 colour) {
    p.AddLine(ImVec2(r.min.x, y), ImVec2(r.max.x, y), colour, 1.0f);
}

void grid_lines(ImDrawList& p, const Rect& r, OverlayKind kind, ImU32 colour) {
    const float w = r.width();
    const float h = r.height();
    // Draws two vertical and two horizontal lines at the same shares of each side. With thirds, a
    // picture 300 wide starting at x = 10 gets its vertical lines at 110 and 210.
    const auto pair = [&](float near, float far) {
        vertical(p, r, r.min.x + near * w, colour);
        vertical(p, r, r.min.x + far * w, colour);
        horizontal(p, r, r.min.y + near * h, colour);
        horizontal(p, r, r.min.y + far * h, colour);
    };
    switch (kind) {
        case OverlayKind::RuleOfThirds: pair(1.0f / 3.0f, 2.0f / 3.0f); break;
        case OverlayKind::GoldenRatio: pair(GOLDEN_NEAR, GOLDEN_FAR); break;
        case OverlayKind::Diagonal:
            p.AddLine(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), colour, 1.0f);
            p.AddLine(ImVec2(r.min.x, r.max.y), ImVec2(r.max.x, r.min.y), colour, 1.0f);
            break;
        case OverlayKind::Center:
            vertical(p, r, r.min.x + w * 0.5f, colour);
            horizontal(p, r, r.min.y + h * 0.5f, colour);
            break;
    }
}

void safe_zones(ImDrawList& p, const Rect& picture, const LineColour& line) {
    const Rect s = story_frame(picture);
    const float top = s.min.y + TOP_ZONE * s.height();
    const float bottom = s.max.y - BOTTOM_ZONE * s.height();
    // The fill reads the line's stored bytes as plain values at 30 %.
    const auto fill_alpha = static_cast<std::uint8_t>(std::lround(0.3 * line.a));
    // For a line alpha of 200 the fill alpha is 60, and a stored channel of 100 becomes 100 * 60 /
    // 255, rounded to 24.
    const LineColour fill{times_alpha(line.r, fill_alpha), times_alpha(line.g, fill_alpha),
                          times_alpha(line.b, fill_alpha), fill_alpha};
    const ImU32 colour = draw_colour(line);
    p.AddRectFilled(ImVec2(s.min.x, s.min.y), ImVec2(s.max.x, top), draw_colour(fill));
    p.AddRectFilled(ImVec2(s.min.x, bottom), ImVec2(s.max.x, s.max.y), draw_colour(fill));
    // The outline and the two borders come after the fills so that the fills do not tint them.
    p.AddRect(ImVec2(s.min.x, s.min.y), ImVec2(s.max.x, s.max.y), colour, 0.0f, ImDrawFlags_None, 1.0f);
    horizontal(p, s, top, colour);
    horizontal(p, s, bottom, colour);
}

}  // namespace

LineColour line_colour(const OverlaySettings& settings) {
    // The colour's own alpha and the opacity setting multiply: 255 at 0.5 gives 127.5, which
    // rounds to 128.
    const double scaled = std::clamp(settings.color[3] * static_cast<double>(settings.opacity), 0.0, 255.0);
    // NaN passes through the clamp and has no defined rounding, so it is turned into alpha 0,
    // which makes the line fully transparent.
    const auto alpha = static_cast<std::uint8_t>(std::lround(std::isnan(scaled) ? 0.0 : scaled));
    return {times_alpha(settings.color[0], alpha), times_alpha(settings.color[1], alpha),
            times_alpha(settings.color[2], alpha), alpha};
}

// Finds the largest 9:16 frame that fits in the picture, centred on it. A 1600 x 900 picture is
// limited by its height and gives 506.25 x 900; a 450 x 1000 one is limited by its width and gives
// 450 x 800, with 100 left above and below.
Rect story_frame(const Rect& picture) {
    const float w = std::min(picture.width(), picture.height() * STORY_RATIO);
    const float h = w / STORY_RATIO;
    const viewer::Vec2 c = picture.centre();
    return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

void draw_overlay(ImDrawList& painter, const Rect& picture, const OverlaySettings& settings) {
    // A picture without area has nothing to draw on, and past this point the helpers can rely on
    // positive sides.
    if (picture.width() <= 0.0f || picture.height() <= 0.0f) return;
    const LineColour line = line_colour(settings);
    if (settings.visible) grid_lines(painter, picture, settings.kind, draw_colour(line));
    if (settings.safe_areas) safe_zones(painter, picture, line);
}

}  // namespace kavelon_app::compare::overlay
