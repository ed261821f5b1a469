/*
 * Draws the log window from a fresh copy of the log buffer in each frame. The level and search
 * controls change the caller's state, the filter then runs on the copy, and its result feeds the
 * entry count, the rows and the copied text. The buttons only set flags, which are acted on after
 * the rows are drawn and reported through status.
 */
#include "kavelon_ui/logs_window.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/palette.hpp"
#include "text_keys.hpp"

namespace kavelon_ui {

namespace {

using log_buffer::Level;
using log_buffer::LogEntry;

std::string tr_text(std::uint16_t key) { return std::string(i18n::tr(i18n::Key{key})); }


// Debug is not offered as a choice, though entries can carry that level.
constexpr std::array<Level, 4> LEVEL_OPTIONS{Level::Trace, Level::Info, Level::Warn, Level::Error};

}  // namespace

std::vector<LogEntry> filter_log_entries(const std::vector<LogEntry>& entries, Level level_filter,
                                         std::string_view search) {
    // Trimmed and lowered once for the whole list. A blank search leaves an empty needle, which
    // lets every text pass.
    const std::string needle = kavelon_base::to_lower(kavelon_base::trim_white_space(search));
    std::vector<LogEntry> out;
    for (const auto& e : entries) {
        // Levels are compared by their numeric values, so reordering the Level enumerators would
        // change which entries pass.
        if (static_cast<std::uint8_t>(e.level) > static_cast<std::uint8_t>(level_filter)) continue;
        if (!needle.empty() && kavelon_base::to_lower(e.message).find(needle) == std::string::npos &&
            kavelon_base::to_lower(e.target).find(needle) == std::string::npos) {
            continue;
        }
        out.push_back(e);
    }
    return out;
}

std::string join_log_lines(const std::vector<LogEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out += e.line();
        out += '\n';
    }
    return out;
}

void logs_window_body(UiContext& ctx, LogsWindowState& state, i18n::Message& status) {
    // One copy serves the whole frame, so the count and the rows agree even while other threads go
    // on logging.
    const std::vector<LogEntry> snapshot = log_buffer::snapshot();
    bool copy_all = false;
    bool clear = false;

    ImGui::TextUnformatted(tr_text(text_keys::LOGS_LEVEL).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
    // data() is used as a C string here and below, which works because display_name returns views
    // of whole string literals.
    if (ImGui::BeginCombo("##kavelon_logs_level", log_buffer::display_name(state.level_filter).data())) {
        for (const Level option : LEVEL_OPTIONS) {
            if (ImGui::Selectable(log_buffer::display_name(option).data(), option == state.level_filter)) {
                state.level_filter = option;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180.0f);
    ImGui::InputTextWithHint("##kavelon_logs_search", tr_text(text_keys::SEARCH_HINT).c_str(), &state.search);
    ImGui::SameLine();
    ImGui::Checkbox(tr_text(text_keys::LOGS_AUTO_SCROLL).c_str(), &state.auto_scroll);

    // Filtering after the controls lets a new level or search text take effect in the same frame.
    const std::vector<LogEntry> filtered = filter_log_entries(snapshot, state.level_filter, state.search);

    if (ImGui::Button(tr_text(text_keys::COPY_ALL).c_str())) copy_all = true;
    ImGui::SameLine();
    if (ImGui::Button(tr_text(text_keys::LOGS_CLEAR).c_str())) clear = true;
    ImGui::SameLine();
    if (!snapshot.empty()) {
        const std::string count = i18n::tr_format(
            i18n::Key{text_keys::LOGS_ENTRIES},
            {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(filtered.size()))}});
        ImGui::TextDisabled("%s", count.c_str());
    } else {
        ImGui::TextDisabled("%s", tr_text(text_keys::LOGS_EMPTY).c_str());
    }
    // Read under a lock of its own, so this number can be newer than the snapshot.
    if (const std::uint64_t dropped = log_buffer::dropped(); dropped > 0) {
        ImGui::SameLine();
        ImGui::TextDisabled("+%llu", static_cast<unsigned long long>(dropped));
    }

    ImGui::Separator();
    if (ImGui::BeginChild("kavelon_logs_scroll")) {
        ImFont* mono = ctx.monospace_font();
        for (const auto& e : filtered) {
            const std::string time = e.time_text();
            if (mono) ImGui::PushFont(mono);
            ImGui::TextUnformatted(time.c_str());
            if (mono) ImGui::PopFont();
            ImGui::SameLine();
            const std::string_view level = log_buffer::display_name(e.level);
            if (e.level == Level::Error) {
                ImGui::TextColored(error_text(), "%s", level.data());
            } else if (e.level == Level::Warn) {
                ImGui::TextColored(warning_text(), "%s", level.data());
            } else {
                ImGui::TextUnformatted(level.data());
            }
            ImGui::SameLine();
            // Passed through "%s" so that a percent sign in the target is not taken for a format.
            ImGui::TextDisabled("%s", e.target.c_str());
            ImGui::SameLine();
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(e.message.c_str(), e.message.c_str() + e.message.size());
            ImGui::PopTextWrapPos();
        }
        // Has to follow the last row inside the child, since it scrolls the current cursor
        // position to the bottom edge. While auto_scroll is on, scrolling up by hand is undone.
        if (state.auto_scroll && ImGui::GetScrollY() < ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    }
    // ImGui wants EndChild even when BeginChild returned false; End in render_logs_window follows
    // the same rule.
    ImGui::EndChild();

    if (copy_all) {
        // Copies the filtered entries, so rows hidden by the level or the search are left out.
        ctx.copy_text(join_log_lines(filtered));
        status = i18n::Message(i18n::Key{text_keys::LOGS_COPIED});
    }
    if (clear) {
        // The rows of this frame are already drawn, so the list looks empty from the next snapshot
        // on. Entries logged since this frame's snapshot go too.
        log_buffer::clear();
        status = i18n::Message(i18n::Key{text_keys::LOGS_CLEARED});
    }
}

void render_logs_window(UiContext& ctx, LogsWindowState& state, i18n::Message& status) {
    if (!state.open) return;
    // ImGui takes the window's id only from "###" onwards, so a title in another language keeps
    // its position and size.
    const std::string title = tr_text(text_keys::LOGS_TITLE) + "###kavelon_logs_window";
    ImGui::SetNextWindowSize(ImVec2(780.0f, 440.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title.c_str(), &state.open)) logs_window_body(ctx, state, status);
    ImGui::End();
}

}  // namespace kavelon_ui
