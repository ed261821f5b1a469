/*
 * Draws a one-row bar at the bottom of the main viewport, right of the folder tree, with load
 * progress, counts, sizes and optional frame timing. The texts are built anew on each draw by
 * status_texts and status_frame_time, and draw_status_bar places them and records the height it
 * used in chrome.status_height. Switching full screen is separate from the drawing: it stores the
 * flag, saves it and leaves a message in chrome.status.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

constexpr float PROGRESS_WIDTH = 240.0f;
constexpr ImGuiWindowFlags BAR_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoNav;


std::string counted(i18n::Key key, std::size_t n) { return i18n::tr_format(key, {{"arg0", count_arg(n)}}); }

void separator() {
    // The first SameLine puts the line beside the previous item, the second keeps the next item on
    // the same row.
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

void progress(const LoadProgress& load) {
    // An empty total gives 0 instead of a division by zero, and a done count above the total is
    // capped at a full bar. 30 of 120 gives 0.25.
    const float fraction =
        load.total == 0 ? 0.0f : std::min(1.0f, static_cast<float>(load.done) / static_cast<float>(load.total));
    ImGui::ProgressBar(fraction, ImVec2(PROGRESS_WIDTH, 0.0f), load.label().c_str());
}

}  // namespace

std::vector<std::string> KavelonApp::status_texts() const {
    // Needs a loaded gallery, as the pointer is not tested here; draw_status_bar returns earlier
    // without one.
    const auto& items = gallery.gallery->items;
    const std::vector<std::size_t> shown = visible_indices();
    std::uint64_t bytes = 0;
    for (const std::size_t i : shown) {
        // An index past the end adds no bytes, though it is still part of the shown count.
        if (i < items.size()) bytes += items[i].size;
    }
    std::vector<std::string> texts{
        i18n::tr_format(keys::shown_arg0_of_arg1, {{"arg0", count_arg(shown.size())}, {"arg1", count_arg(items.size())}}),
        i18n::tr_format(keys::size_arg0, {{"arg0", i18n::Arg::text(kavelon_settings::labels::format_size(bytes))}}),
    };
    const std::size_t compared = selection.comparison.size();
    const std::size_t checked = selection.checked.size();
    const std::size_t rejected = catalogue.marks.panel().queue.size();
    // These three texts appear only for counts above zero, while the shown count and the size are
    // always there.
    if (compared != 0) texts.push_back(counted(keys::chosen_for_comparison_arg0, compared));
    if (checked != 0) texts.push_back(counted(keys::marked_arg0, checked));
    if (rejected != 0) texts.push_back(counted(keys::marked_for_deletion_arg0, rejected));
    return texts;
}

std::optional<FrameTimingText> KavelonApp::status_frame_time() const {
    if (!chrome.general.frame_timing) return std::nullopt;
    return frame_timing_text(chrome.frame_timing);
}

void KavelonApp::draw_status_bar(kavelon_ui::UiContext&) {
    // Cleared first, so that the early return without a gallery leaves no space reserved for the
    // bar.
    chrome.status_height = 0.0f;
    if (!gallery.gallery) return;
    const std::vector<std::string> texts = status_texts();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // One framed row plus the padding above and below it: a frame of 20 with padding 8 gives 36.
    const float height = ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y * 2.0f;
    // In a 1280 by 800 work area at the origin, with a tree 240 wide and a bar 36 high, the bar
    // starts at (240, 764) and is 1040 wide.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + chrome.tree_width,
                                   viewport->WorkPos.y + viewport->WorkSize.y - height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x - chrome.tree_width, height));
    if (ImGui::Begin("kavelon_status_bar", nullptr, BAR_FLAGS)) {
        if (gallery.loading) {
            progress(gallery.load_progress);
            ImGui::SameLine();
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) separator();
            ImGui::TextUnformatted(texts[i].c_str());
        }
        if (const auto frame = status_frame_time()) {
            if (!texts.empty()) separator();
            ImGui::TextUnformatted(frame->label.c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", frame->hover.c_str());
        }
    }
    // ImGui needs End after Begin even when Begin returned false, so it stays outside the if.
    ImGui::End();
    chrome.status_height = height;
}

void KavelonApp::set_fullscreen(bool on) {
    gallery.ui.fullscreen = on;
    persist_gallery_ui();
    chrome.status = i18n::Message(on ? keys::full_screen_panels_hidden : keys::panels_shown);
}

}  // namespace kavelon_app
