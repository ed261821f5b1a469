/*
 * Shows the question that comes before a demo tour and acts on the button pressed. The optional
 * offer held in the application is both the content and the open state of the window. In a frame
 * the answers are cleared first, then filled while drawing, and read afterwards, when the offer is
 * dropped, kept, replaced or turned into a running tour.
 */
#include <imgui.h>

#include <utility>

#include "chrome/source_windows.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_local/scan.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

constexpr float OFFER_WIDTH = 430.0f;

const char* text(i18n::Key key) { return i18n::tr(key).data(); }


}  // namespace

// A chosen folder gets a yes or no question; otherwise the text sets the number found against the
// minimum and offers another folder. Each branch writes only the answers of its own buttons, so
// the answers must come in cleared.
void render_demo_tour_offer(const DemoTourOffer& offer, DemoTourOfferAnswers& out) {
    const std::string folder = kavelon_domain::source::display_path(offer.folder);
    if (offer.kind == DemoTourOffer::Kind::Chosen) {
        const auto what = i18n::tr_format(keys::the_tour_walks_the_frames_of_arg0, {{"arg0", i18n::Arg::text(folder)}});
        widgets::wrapped(what);
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        out.start = ImGui::Button(text(keys::yes));
        ImGui::SameLine();
        out.cancel = ImGui::Button(text(keys::no));
        return;
    }
    const auto found = i18n::tr_format(keys::frames_found_here_arg0_the_demo_tour,
                                       {{"arg0", count_arg(offer.found)}, {"arg1", count_arg(DEMO_TOUR_MIN_PHOTOS)}});
    widgets::wrapped(found);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::TextUnformatted(text(keys::choose_a_folder_with_more_photographs));
    ImGui::TextDisabled("%s", folder.c_str());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    out.choose_another = ImGui::Button(text(keys::choose_another_folder));
    ImGui::SameLine();
    out.cancel = ImGui::Button(text(keys::cancel));
}

std::string DemoTourOfferWindow::title() const { return std::string(i18n::tr(keys::start_the_demo_tour)); }

// The switch is the offer's presence, read afresh each frame.
bool& DemoTourOfferWindow::open_flag(KavelonApp& app) const {
    // open_ is only a copy, so writing false through the returned reference does not remove the
    // offer; the next call overwrites it.
    open_ = app.sources.demo_tour_offer.has_value();
    return open_;
}

WindowLook DemoTourOfferWindow::look() const {
    WindowLook look{WindowKind::Placed, false, ImVec2(OFFER_WIDTH, 0.0f),
                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    look.closable = false;
    look.placed_once_per_run = true;
    return look;
}

void DemoTourOfferWindow::before_drawing(KavelonApp&, kavelon_ui::UiContext&) { answers_ = {}; }

void DemoTourOfferWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    if (app.sources.demo_tour_offer) render_demo_tour_offer(*app.sources.demo_tour_offer, answers_);
}

void DemoTourOfferWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // The offer is taken out first, so a plain return closes the window. It stays open only where
    // an offer is put back.
    auto offer = std::exchange(app.sources.demo_tour_offer, std::nullopt);
    if (!offer || answers_.cancel) return;
    if (answers_.choose_another) {
        app.open_browser_dialog(ctx, BrowserPurpose::DemoTourFolder, std::nullopt);
        return;
    }
    // No button was pressed in this frame, so the same offer goes back for the next one.
    if (!answers_.start) {
        app.sources.demo_tour_offer = std::move(offer);
        return;
    }
    if (offer->kind != DemoTourOffer::Kind::Chosen) return;
    // The folder is counted only after Yes, not on each drawn frame. Too few images bring the
    // window back as TooFew, with the number found for its text.
    const std::uint64_t found = kavelon_local::scan::count_supported_images(offer->folder, DEMO_TOUR_MIN_PHOTOS);
    if (found < DEMO_TOUR_MIN_PHOTOS) {
        app.sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::TooFew, offer->folder, found};
        return;
    }
    app.start_demo_tour(offer->folder, ctx);
}

}  // namespace kavelon_app
