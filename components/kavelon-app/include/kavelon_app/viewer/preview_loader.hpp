#pragma once
// The viewer's preview loader as the application drives it: requests in,
// decoded tiers out. The threaded loader stands behind it in the program;
// tests put a scripted one in its place.

#include <memory>
#include <vector>

#include "kavelon_base/repaint.hpp"
#include "kavelon_preview/cache_jobs.hpp"
#include "kavelon_preview/preview_request.hpp"

namespace kavelon_app {

class ViewerPreviewLoader {
public:
    virtual ~ViewerPreviewLoader() = default;
    // False when the same kind of request for the photo is in flight.
    virtual bool request(kavelon_preview::Request request) = 0;
    // Every finished tier and failure, oldest first, without blocking.
    virtual std::vector<kavelon_preview::PreviewMessage> drain() = 0;
    // The photo may be asked for again at once.
    virtual void forget(const kavelon_domain::PhotoId& id) = 0;
};

// The decode workers and the store thread; dropping it never waits.
[[nodiscard]] std::unique_ptr<ViewerPreviewLoader> spawn_preview_loader(
    std::shared_ptr<kavelon_base::Repainter> repainter, kavelon_preview::SharedPreviewCache store,
    kavelon_preview::BudgetCell budget);

}  // namespace kavelon_app
