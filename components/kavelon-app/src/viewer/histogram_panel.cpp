/*
 * Paints two translucent overlays on the image area: a histogram with an exposure dot, and a block
 * of text lines. Both first get a rectangle from a geometry helper, paint nothing when it returns
 * none, and share one frame style. The histogram uses one vertical scale for its bars and curves,
 * so their heights compare directly. The text is measured before its panel is placed, because the
 * panel depends on the wrapped height.
 */
#include "kavelon_app/viewer/histogram_panel.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kavelon_ui/colour.hpp"

namespace kavelon_app::histogram {

namespace {

using kavelon_ui::premultiplied;

constexpr float CORNER_RADIUS = 3.0f;
constexpr float EXIF_FONT_SIZE = 11.0f;
constexpr float DOT_RADIUS = 4.0f;
constexpr float DOT_INSET = 7.0f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

void panel_frame(ImDrawList& painter, const Rect& panel) {
    painter.AddRectFilled(im(panel.min), im(panel.max), premultiplied(0, 0, 0, 170), CORNER_RADIUS);
    // A one-point line just inside the edge.
    painter.AddRect(ImVec2(panel.min.x + 0.5f, panel.min.y + 0.5f), ImVec2(panel.max.x - 0.5f, panel.max.y - 0.5f),
                    premultiplied(40, 40, 40, 40), CORNER_RADIUS, ImDrawFlags_None, 1.0f);
}

ImU32 exposure_colour(Exposure exposure) {
    switch (exposure) {
        case Exposure::Problem: return premultiplied(230, 70, 70, 255);
        case Exposure::Warning: return premultiplied(230, 190, 60, 255);
        case Exposure::Good: break;
    }
    return premultiplied(60, 190, 90, 255);
}

// Starts from 1, so an empty histogram still yields a scale that can be divided by. Channel peaks
// of 900, 1200, 700 and 1000 give 1200.
std::uint64_t largest_count(const ChannelHistograms& h) {
    std::uint64_t largest = 1;
    for (const auto* channel : {&h.red, &h.green, &h.blue, &h.luma}) {
        largest = std::max(largest, *std::max_element(channel->begin(), channel->end()));
    }
    return largest;
}

// Takes one point more than there are columns so the line reaches the panel's right edge: 200
// columns give 201 points at offsets 0 to 200. column_bin must therefore return a valid bin for i
// equal to columns too. Screen y grows downwards, hence the height is subtracted from the bottom.
void curve(ImDrawList& painter, const Rect& panel, std::size_t columns, const std::array<std::uint64_t, 256>& counts,
           std::uint64_t scale, ImU32 colour) {
    std::vector<ImVec2> points(columns + 1);
    for (std::size_t i = 0; i <= columns; ++i) {
        const float h = level(counts[column_bin(i, columns)], scale) * panel.height();
        points[i] = ImVec2(panel.min.x + static_cast<float>(i), panel.max.y - h);
    }
    painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None, 1.2f);
}

}  // namespace

void draw(ImDrawList& painter, const Rect& area, const ChannelHistograms& histograms) {
    const auto panel = histogram_panel(area);
    if (!panel) return;
    panel_frame(painter, *panel);
    const std::uint64_t scale = largest_count(histograms);
    // Whole columns, one point wide and at least one: a width of 199.6 gives 200.
    const auto columns = static_cast<std::size_t>(std::max(1.0f, std::round(panel->width())));
    const ImU32 bars = premultiplied(255, 255, 255, 70);
    // The luma bars go first so that the three colour curves lie on top of them.
    for (std::size_t m = 0; m < columns; ++m) {
        const float h = level(histograms.luma[column_bin(m, columns)], scale) * panel->height();
        const float x = panel->min.x + static_cast<float>(m);
        painter.AddRectFilled(ImVec2(x, panel->max.y - h), ImVec2(x + 1.0f, panel->max.y), bars);
    }
    curve(painter, *panel, columns, histograms.red, scale, premultiplied(232, 86, 86, 255));
    curve(painter, *panel, columns, histograms.green, scale, premultiplied(86, 214, 96, 255));
    curve(painter, *panel, columns, histograms.blue, scale, premultiplied(96, 138, 240, 255));
    painter.AddCircleFilled(ImVec2(panel->max.x - DOT_INSET, panel->min.y + DOT_INSET), DOT_RADIUS,
                            exposure_colour(exposure_rating(histograms.luma)));
}

void draw_exif(ImDrawList& painter, const Rect& area, const std::vector<std::string>& lines, bool above_histogram,
               float bottom, ImFont* monospace) {
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text.push_back('\n');
        text += line;
    }
    ImFont* font = monospace ? monospace : ImGui::GetFont();
    // The same wrap width serves the measuring and the drawing below; if they differed, the text
    // could outgrow its panel.
    const float wrap = panel_width(area.width()) - 2.0f * TEXT_PADDING;
    const ImVec2 size = font->CalcTextSizeA(EXIF_FONT_SIZE, FLT_MAX, wrap, text.c_str());
    const auto panel = exif_panel(area, size.y, above_histogram, bottom);
    if (!panel) return;
    panel_frame(painter, *panel);
    painter.AddText(font, EXIF_FONT_SIZE, ImVec2(panel->min.x + TEXT_PADDING, panel->min.y + TEXT_PADDING),
                    premultiplied(220, 220, 220, 220), text.c_str(), nullptr, wrap);
}

}  // namespace kavelon_app::histogram
