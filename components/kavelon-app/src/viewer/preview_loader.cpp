/*
 * Puts the threaded preview loader behind the ViewerPreviewLoader interface by forwarding each
 * call. The app then works through the interface alone: it drains finished messages when applying
 * results, calls forget when a photo's recipe changes, and drops the whole loader when the source
 * changes.
 */
#include "kavelon_app/viewer/preview_loader.hpp"

#include "kavelon_preview/preview_loader.hpp"

namespace kavelon_app {

namespace {

class ThreadedLoader final : public ViewerPreviewLoader {
public:
    explicit ThreadedLoader(kavelon_preview::PreviewLoader loader) : loader_(std::move(loader)) {}
    bool request(kavelon_preview::Request request) override { return loader_.request(std::move(request)); }
    std::vector<kavelon_preview::PreviewMessage> drain() override { return loader_.drain(); }
    void forget(const kavelon_domain::PhotoId& id) override { loader_.forget(id); }

private:
    kavelon_preview::PreviewLoader loader_;
};

}  // namespace

std::unique_ptr<ViewerPreviewLoader> spawn_preview_loader(std::shared_ptr<kavelon_base::Repainter> repainter,
                                                          kavelon_preview::SharedPreviewCache store,
                                                          kavelon_preview::BudgetCell budget) {
    // The wrapper owns the spawned loader by value, so destroying the returned pointer destroys
    // the loader too.
    return std::make_unique<ThreadedLoader>(
        kavelon_preview::PreviewLoader::spawn(std::move(repainter), std::move(store), std::move(budget)));
}

}  // namespace kavelon_app
