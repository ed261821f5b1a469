#pragma once
// The Yandex Disk folder window: walks the Disk one folder at a time and
// opens a folder or the photo stream as the gallery.

#include "kavelon_app/chrome/disk_browser.hpp"
#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

// The window's contents; only fills the requests.
void render_disk_window(const DiskBrowser& browser, bool offers_stream, bool signed_in, DiskWindowRequests& requests);
// Applies the requests in their order: up, enter, refresh, open, stream.
void apply_disk_requests(KavelonApp& app, kavelon_ui::UiContext& ctx, const DiskWindowRequests& requests);

class DiskWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_disk_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    DiskWindowRequests requests_;
};

}  // namespace kavelon_app
