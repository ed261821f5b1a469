#pragma once
// The windows that choose a folder for a source: the folder browser and the
// demo tour's offer. The frame hosts them; their answers are applied after
// they are drawn.

#include <vector>

#include "kavelon_app/chrome/demo_tour_offer.hpp"
#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

// What the browser's contents asked for in one frame.
struct BrowserAnswers {
    std::vector<BrowserLoad> requests;  // in the order they were made
    bool cancel = false;
};

// The browser's contents. Only moves the browser and collects requests;
// starts nothing.
void render_browser_window(FolderBrowser& browser, BrowserAnswers& answers, bool demo_tour);

// The default size for the content area, and the largest the user may make
// it: at least 360 × 260 either way.
ImVec2 browser_default_size(ImVec2 content);
ImVec2 browser_max_size(ImVec2 content);

class FolderBrowserWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_folder_browser"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    mutable bool open_ = false;  // while a browser exists; its close button clears it
    bool demo_tour_ = false;
    BrowserAnswers answers_;
};

struct DemoTourOfferAnswers {
    bool start = false;
    bool cancel = false;
    bool choose_another = false;
};

void render_demo_tour_offer(const DemoTourOffer& offer, DemoTourOfferAnswers& answers);

class DemoTourOfferWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_demo_tour_offer"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    mutable bool open_ = false;  // while an offer exists
    DemoTourOfferAnswers answers_;
};

}  // namespace kavelon_app
