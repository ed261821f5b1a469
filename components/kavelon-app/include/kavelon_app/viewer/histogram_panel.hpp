#pragma once
// The histogram and capture-data panels painted over a frame in the
// bottom-right corner of its area. They only paint and keep no state.

#include <string>
#include <vector>

#include <imgui.h>

#include "kavelon_app/viewer/panel_geometry.hpp"
#include "kavelon_image/histogram.hpp"

namespace kavelon_app::histogram {

using ChannelHistograms = kavelon_image::histogram::Histograms;

// Luma as bars, red, green and blue as curves, and the exposure dot;
// nothing when the panel does not fit the area.
void draw(ImDrawList& painter, const Rect& area, const ChannelHistograms& histograms);

// The lines in an 11-point monospace font (the toolkit's default font
// when `monospace` is null); nothing without lines or without the room.
void draw_exif(ImDrawList& painter, const Rect& area, const std::vector<std::string>& lines, bool above_histogram,
               float bottom, ImFont* monospace);

}  // namespace kavelon_app::histogram
