// The tour's strip along the top edge of the window, above the toolbar, and
// the driver that steps the tour from it once per frame.

#include <algorithm>
#include <chrono>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/demo_tour.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"
#include "sort_bar/row_flow.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace demo_tour {

constexpr ImGuiWindowFlags STRIP_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_NoScrollWithMouse;

namespace {

namespace keys = i18n::keys;
using sort_row::RowFlow;

i18n::Arg count(std::uint64_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

void label(RowFlow& row, const std::string& text, bool strong) {
    // The row is told the width before the item is drawn, so it can settle the position first.
    row.next(RowFlow::text_width(text.c_str()));
    if (strong) {
        widgets::strong(text);
    } else {
        ImGui::TextUnformatted(text.c_str());
    }
}

bool button(RowFlow& row, i18n::Key key) {
    const std::string text = widgets::text(key);
    row.next(RowFlow::button_width(text.c_str()));
    return ImGui::Button(text.c_str());
}

}  // namespace

// Returns true when the next step is due. A negative time counts as zero, and a paused tour keeps
// the time already gathered.
bool tick(DemoTour& tour, float delta_seconds) {
    if (tour.finished() || tour.paused) return false;
    tour.timer += delta_seconds > 0.0f ? delta_seconds : 0.0f;
    if (tour.timer < DEMO_TOUR_INTERVAL) return false;
    // Set to zero rather than reduced by the interval, so one long frame leads to a single step
    // and not to several in a row.
    tour.timer = 0.0f;
    return true;
}

// Returns false when the tour is to be dropped. Next works during a pause too, and when it falls
// together with a due step only one step is made.
bool apply(DemoTour& tour, const StripAnswers& answers, bool paused_shown, bool due,
           const std::function<void(DemoTour&)>& step) {
    if (answers.close) return false;
    // Toggles from the state the button was drawn with, so a press does what its label said.
    if (answers.pause) tour.paused = !paused_shown;
    if (!tour.finished() && (due || answers.next)) step(tour);
    return true;
}

StripAnswers draw_strip(const DemoTour& tour) {
    StripAnswers out;
    RowFlow row;
    ImGui::AlignTextToFramePadding();
    label(row, widgets::text(keys::demo_tour), true);
    row.separator();
    // Asked before finished(), because a stopped tour has its step number at the end as well.
    if (tour.stopped()) {
        label(row, widgets::text(keys::the_demo_tour_stopped_the_chosen_folder), false);
    } else if (tour.finished()) {
        label(row, widgets::text(keys::the_demo_tour_has_finished_the_selected), false);
    } else {
        // Steps count from 0 inside and from 1 on screen.
        label(row, i18n::tr_format(keys::step_arg0_of_arg1, {{"arg0", count(tour.step + 1)}, {"arg1", count(DEMO_TOUR_STEPS)}}),
              false);
        row.separator();
        label(row, widgets::text(caption(tour.step)), false);
    }
    out.close = button(row, keys::close);
    if (!tour.finished()) out.next = button(row, keys::next);
    if (!tour.finished() && !tour.stopped()) out.pause = button(row, tour.paused ? keys::continue_ : keys::pause);
    widgets::weak(kavelon_domain::source::display_path(tour.print_dir));
    return out;
}

}  // namespace demo_tour

// Time is advanced first, then the strip is drawn, and only then is the step made, so the strip
// shows the state from before the step and its buttons refer to that.
void KavelonApp::render_demo_tour(kavelon_ui::UiContext& ctx) {
    if (!sources.demo_tour) return;
    // Out of the application while it steps, so no step sees a tour.
    DemoTour tour = std::move(*sources.demo_tour);
    // Moving out of an optional leaves it engaged, so it has to be emptied separately.
    sources.demo_tour.reset();
    // Without input there might be no further frame, and the timer advances only when one is
    // drawn.
    ctx.repainter()->request_repaint_after(std::chrono::duration<double>(DEMO_TOUR_REPAINT_SECONDS));
    const bool paused_shown = tour.paused;
    const bool due = demo_tour::tick(tour, ImGui::GetIO().DeltaTime);

    // The strip takes its room off the top of the work area, so the toolbar
    // and the central view lie below it from the next frame on.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The least height holds one row of buttons, one line of text, the spacing between them and
    // the padding above and below.
    const float least = 2.0f * style.WindowPadding.y + ImGui::GetFrameHeight() + style.ItemSpacing.y +
                        ImGui::GetTextLineHeight();
    // Uses the height measured in an earlier frame, so a row that wraps gets its room one frame
    // later.
    const float height = std::max(least, chrome.demo_tour_height);
    demo_tour::StripAnswers answers;
    if (ImGui::BeginViewportSideBar("kavelon_demo_tour", ImGui::GetMainViewport(), ImGuiDir_Up, height,
                                    demo_tour::STRIP_FLAGS)) {
        answers = demo_tour::draw_strip(tour);
        // The cursor already stands one item spacing below the last line; that is taken off and
        // the bottom padding added.
        chrome.demo_tour_height = ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y;
    }
    // End is due even when the side bar reported that it is not visible.
    ImGui::End();

    demo_tour::AppOperations operations(*this);
    // The result can be dropped, since a failing step has already stored its reason in the tour.
    const auto step = [&](DemoTour& t) { (void)demo_tour::step(t, operations, ctx); };
    // The tour returns to the application only while apply says so; after Close it ends with this
    // function.
    if (demo_tour::apply(tour, answers, paused_shown, due, step)) sources.demo_tour = std::move(tour);
}

}  // namespace kavelon_app
