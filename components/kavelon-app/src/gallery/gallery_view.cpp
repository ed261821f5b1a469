// The central panel while the gallery is shown: the sort and search bar,
// the logo behind the grid, the view of the chosen mode, the textures it
// keeps and the thumbnails it asks for, then what its cells asked for.

#include <chrono>
#include <cmath>

#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/frame_timing.hpp"
#include "kavelon_app/embedded.hpp"
#include "kavelon_app/gallery/app_cells.hpp"
#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_app/gallery/thumbnail_residency.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/preview_profile.hpp"
#include "kavelon_ui/colour.hpp"
#include "kavelon_ui/image_texture.hpp"

namespace kavelon_app {

namespace {

constexpr ImGuiWindowFlags BODY_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNav;
constexpr float LOGO_SHARE = 0.55f;

float snapped(float points) { return std::round(points * 32.0f) / 32.0f; }

// The logo, faint and square, centred in what is left of the panel.
void paint_watermark(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    auto& logo = app.chrome.brand_logo;
    if (!logo) logo = kavelon_ui::load_texture(ctx, embedded::LOGO_TEXTURE, embedded::logo_png());
    if (!logo) return;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float side = snapped(LOGO_SHARE * std::min(avail.x, avail.y));
    if (!(side > 0.0f)) return;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 min(origin.x + (avail.x - side) / 2.0f, origin.y + (avail.y - side) / 2.0f);
    // Tinting the image's straight alpha this way is exactly the premultiplied tint.
    ImGui::GetWindowDrawList()->AddImage(logo->imgui_id(), min, ImVec2(min.x + side, min.y + side), ImVec2(0, 0),
                                         ImVec2(1, 1),
                                         kavelon_ui::premultiplied(16, 16, 16, 16));
}

GridFrame draw_view(KavelonApp& app, kavelon_ui::UiContext& ctx, const GridInput& input, CellSource& cells) {
    using kavelon_settings::GalleryViewMode;
    CellContextMenu& menu = app.gallery.cell_menu;
    if (app.gallery.view_mode == GalleryViewMode::List) return ListView(ctx, menu, cells).draw(input);
    return TileView(ctx, menu, cells, app.gallery.view_mode == GalleryViewMode::SmallTiles).draw(input);
}

void keep_measures(GalleryArea& area, const GridMeasures& m) {
    area.columns = static_cast<std::uint32_t>(std::min<std::size_t>(m.columns, UINT32_MAX));
    area.page_frames = static_cast<std::uint32_t>(std::min<std::size_t>(m.page_frames, UINT32_MAX));
    area.row_step = m.row_step;
    area.scroll_offset = m.scroll_offset;
    area.page_offsets = std::pair(m.page_down, m.page_up);
}

// Far thumbnails go, and the load session forgets them. The viewer's frame
// and the comparison's keep theirs: those views may show them.
void release_far(KavelonApp& app, kavelon_ui::UiContext& ctx, std::span<const std::size_t> visible,
                 const GridFrame& frame) {
    auto& area = app.gallery;
    std::vector<PhotoId> pinned(app.selection.comparison.ids().begin(), app.selection.comparison.ids().end());
    if (const auto shown = app.lightbox_id()) pinned.push_back(*shown);
    const KeepWindow keep = keep_window(frame.first_position, frame.end_position, visible.size(), frame.measures.columns);
    const auto released = release_far_thumbnails(area.thumbnails, visible, area.gallery->items, keep, pinned, ctx.textures());
    if (!area.load_session) return;
    for (const PhotoId& id : released) area.load_session->forget_thumbnail(id);
}

void profile_frame(KavelonApp& app, const GridFrame& frame, std::chrono::steady_clock::time_point start) {
    const ScrollSample sample{frame.outcome.bands_shown, frame.requested.size(), std::chrono::steady_clock::now() - start};
    scroll_profile::log_frame(sample);
    app.chrome.scroll_tracker.record(sample);
}

void draw_grid(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    app.sort_panel(ctx);  // with the status line under its row
    paint_watermark(app, ctx);
    const std::vector<std::size_t> visible = app.visible_indices();
    if (visible.empty()) {
        // Only a filter can empty a gallery that has frames.
        const bool none_at_all = !app.gallery.gallery || app.gallery.gallery->items.empty();
        ImGui::TextDisabled("%s", i18n::tr(none_at_all ? i18n::keys::this_folder_has_no_photos
                                                       : i18n::keys::no_frames_with_the_selected_tags)
                                      .data());
        app.log_scroll_profile();
        return;
    }
    auto& area = app.gallery;
    const SeriesColors series = series_colors(*area.gallery);
    const std::vector<Tag> tags = app.catalogue.tags.catalog().tags();
    AppCells cells(app, series, tags);
    const GridInput input{visible, area.gallery->items, area.gallery->day_groups, area.ui.group_by_day, area.ui.orientation,
                          ScrollRequest{std::exchange(area.scroll_target, std::nullopt),
                                        wheel_travel(ctx.input().smooth_scroll.y, area.row_step), area.scroll_offset}};
    const bool profile = kavelon_preview::preview_profile::profile_enabled();
    const auto start = std::chrono::steady_clock::now();
    const GridFrame frame = draw_view(app, ctx, input, cells);
    if (profile) profile_frame(app, frame, start);
    keep_measures(area, frame.measures);
    release_far(app, ctx, visible, frame);
    app.queue_thumbnail_requests(frame.requested);
    app.apply_gallery_actions(ctx, frame.actions);
}

}  // namespace

void KavelonApp::draw_gallery_view(kavelon_ui::UiContext& ctx) {
    // Right of the tree and above the status bar, which a gallery has.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float bottom = gallery.gallery ? chrome.status_height : 0.0f;
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + chrome.tree_width, viewport->WorkPos.y + chrome.toolbar_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x - chrome.tree_width,
                                    viewport->WorkSize.y - chrome.toolbar_height - bottom));
    if (ImGui::Begin("kavelon_body", nullptr, BODY_FLAGS)) {
        if (gallery.gallery) {
            draw_grid(*this, ctx);
        } else {
            start_screen(ctx);
        }
    }
    ImGui::End();
}

}  // namespace kavelon_app
