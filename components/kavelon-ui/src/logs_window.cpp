#include "kavelon_ui/logs_window.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "kavelon_i18n/i18n.hpp"
#include "text_keys.hpp"

namespace kavelon_ui {

namespace {

using log_buffer::Level;
using log_buffer::LogEntry;

std::string tr_text(std::uint16_t key) { return std::string(i18n::tr(i18n::Key{key})); }

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

const ImVec4 ERROR_COLOUR{0.92f, 0.40f, 0.40f, 1.0f};
const ImVec4 WARNING_COLOUR{0.89f, 0.69f, 0.25f, 1.0f};

constexpr std::array<Level, 4> LEVEL_OPTIONS{Level::Trace, Level::Info, Level::Warn, Level::Error};

}  // namespace

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3;
        else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4;
        bool valid = len == 1 ? b0 < 0x80 : i + len <= text.size();
        char32_t c = len == 1 ? b0 : (b0 & (0x7F >> len));
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (b & 0x3F);
        }
        if (!valid) {
            // Bytes that are not UTF-8 pass through untouched.
            out.push_back(text[i]);
            ++i;
            continue;
        }
        append_utf8(out, lower(c));
        i += len;
    }
    return out;
}

std::vector<LogEntry> filter_log_entries(const std::vector<LogEntry>& entries, Level level_filter,
                                         std::string_view search) {
    const std::string needle = fold_case(trim(search));
    std::vector<LogEntry> out;
    for (const auto& e : entries) {
        if (static_cast<std::uint8_t>(e.level) > static_cast<std::uint8_t>(level_filter)) continue;
        if (!needle.empty() && fold_case(e.message).find(needle) == std::string::npos &&
            fold_case(e.target).find(needle) == std::string::npos) {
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

void logs_window_body(UiContext& ctx, LogsWindowState& state, std::string& status) {
    const std::vector<LogEntry> snapshot = log_buffer::snapshot();
    bool copy_all = false;
    bool clear = false;

    ImGui::TextUnformatted(tr_text(text_keys::LOGS_LEVEL).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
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
                ImGui::TextColored(ERROR_COLOUR, "%s", level.data());
            } else if (e.level == Level::Warn) {
                ImGui::TextColored(WARNING_COLOUR, "%s", level.data());
            } else {
                ImGui::TextUnformatted(level.data());
            }
            ImGui::SameLine();
            ImGui::TextDisabled("%s", e.target.c_str());
            ImGui::SameLine();
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(e.message.c_str(), e.message.c_str() + e.message.size());
            ImGui::PopTextWrapPos();
        }
        if (state.auto_scroll && ImGui::GetScrollY() < ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();

    if (copy_all) {
        ctx.copy_text(join_log_lines(filtered));
        status = tr_text(text_keys::LOGS_COPIED);
    }
    if (clear) {
        log_buffer::clear();
        status = tr_text(text_keys::LOGS_CLEARED);
    }
}

void render_logs_window(UiContext& ctx, LogsWindowState& state, std::string& status) {
    if (!state.open) return;
    const std::string title = tr_text(text_keys::LOGS_TITLE) + "###kavelon_logs_window";
    ImGui::SetNextWindowSize(ImVec2(780.0f, 440.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title.c_str(), &state.open)) logs_window_body(ctx, state, status);
    ImGui::End();
}

}  // namespace kavelon_ui
