#pragma once
// Driving a load session as the gallery grid does: every frame asks for
// the thumbnails of the cells it draws, then takes what arrived.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "kavelon_preview/load_session.hpp"

namespace kavelon_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct NoRepaint final : kavelon_base::Repainter {
    void request_repaint() override {}
    void request_repaint_after(std::chrono::duration<double>) override {}
};

// The session's gallery items once Done arrived; none when it failed.
inline std::optional<std::vector<kavelon_gallery::GalleryItem>> until_done(kavelon_preview::GalleryLoadSession& session) {
    using kavelon_preview::LoadMessage;
    std::vector<kavelon_gallery::GalleryItem> items;
    while (auto m = session.receiver().recv_for(std::chrono::seconds(300))) {
        if (auto* g = std::get_if<LoadMessage::Gallery>(&m->value)) items = g->gallery->items;
        if (std::holds_alternative<LoadMessage::Done>(m->value)) return items;
        if (std::holds_alternative<LoadMessage::Error>(m->value)) return std::nullopt;
    }
    return std::nullopt;
}

// How a frame asks for its cells: as one frame, so that what waits for
// other cells is dropped, or (as the grid once did) cell by cell.
enum class Asking { Frame, CellByCell };

// One frame of the grid over items first .. end - 1: asks for them in
// drawing order and takes every thumbnail that arrived during `frame`.
// Gives the ids that arrived.
inline std::vector<kavelon_domain::PhotoId> grid_frame(kavelon_preview::GalleryLoadSession& session,
                                                       std::span<const kavelon_gallery::GalleryItem> items,
                                                       std::size_t first, std::size_t end,
                                                       std::chrono::milliseconds frame,
                                                       Asking asking = Asking::Frame) {
    using kavelon_preview::LoadMessage;
    std::vector<kavelon_preview::ThumbnailRequest> cells;
    for (std::size_t i = first; i < end; ++i) cells.push_back({items[i].id, *items[i].media_path});
    if (asking == Asking::Frame) {
        session.request_thumbnails(cells);
    } else {
        for (const auto& cell : cells) session.request_thumbnail(cell.id, cell.path);
    }
    std::vector<kavelon_domain::PhotoId> arrived;
    const auto until = Clock::now() + frame;
    while (auto m = session.receiver().recv_for(until - Clock::now())) {
        if (const auto* t = std::get_if<LoadMessage::Thumbnail>(&m->value)) arrived.push_back(t->id);
        if (Clock::now() >= until) break;
    }
    return arrived;
}

// Frames of 16 ms over items first .. end - 1 until each has its
// thumbnail; false after a minute without.
inline bool until_screen_complete(kavelon_preview::GalleryLoadSession& session,
                                  std::span<const kavelon_gallery::GalleryItem> items, std::size_t first,
                                  std::size_t end, std::set<kavelon_domain::PhotoId> shown = {},
                                  Asking asking = Asking::Frame) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    const auto missing = [&] {
        for (std::size_t i = first; i < end; ++i) {
            if (!shown.contains(items[i].id)) return true;
        }
        return false;
    };
    while (missing()) {
        if (Clock::now() > deadline) return false;
        for (auto& id : grid_frame(session, items, first, end, std::chrono::milliseconds(16), asking)) shown.insert(id);
    }
    return true;
}

}  // namespace kavelon_bench
