#pragma once
// The "Logs" window: a filtered view of the in-app log buffer with copy and
// clear.

#include <string>
#include <string_view>
#include <vector>

#include "kavelon_i18n/message.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

struct LogsWindowState {
    bool open = false;
    log_buffer::Level level_filter = log_buffer::Level::Info;
    std::string search;
    bool auto_scroll = true;
};

// Entries at or above the filter's severity whose message, or else target,
// contains the trimmed search text in any letter case.
std::vector<log_buffer::LogEntry> filter_log_entries(const std::vector<log_buffer::LogEntry>& entries,
                                                     log_buffer::Level level_filter, std::string_view search);

// Every entry's line followed by a line feed.
std::string join_log_lines(const std::vector<log_buffer::LogEntry>& entries);

// Contents of the window; writes the outcome of copy and clear to `status`.
void logs_window_body(UiContext& ctx, LogsWindowState& state, i18n::Message& status);

// The window frame around the body, drawn while `state.open`; closing it
// clears the flag.
void render_logs_window(UiContext& ctx, LogsWindowState& state, i18n::Message& status);

}  // namespace kavelon_ui
