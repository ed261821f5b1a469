#pragma once
// The in-app log: the newest records of the whole process kept in memory for
// the Logs window. Every thread may write; the window reads a copy.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_ui::log_buffer {

// Lower is more severe; the facade's levels map one to one (error → Error …).
enum class Level : std::uint8_t { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view display_name(Level level);

inline constexpr std::size_t CAPACITY = 2000;
inline constexpr std::size_t MESSAGE_LIMIT = 4000;  // Unicode scalar values

struct LogEntry {
    std::string target;
    std::string message;
    std::uint64_t elapsed_ms = 0;
    Level level = Level::Info;

    // "mm:ss.mmm" (or "h:mm:ss.mmm" from one hour on) of elapsed_ms.
    std::string time_text() const;
    // Time, level padded to 5, target, ": ", message.
    std::string line() const;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

struct Buffer {
    std::deque<LogEntry> entries;
    std::optional<std::chrono::steady_clock::time_point> start;
    std::uint64_t dropped = 0;

    void record(Level level, std::string_view target, std::string message);
    void record(Level level, std::string_view target, std::string message,
                std::chrono::steady_clock::time_point now);
};

namespace buffer {
struct Shared {
    std::mutex mutex;
    Buffer state;
};
// The one process-wide buffer, created empty on first use.
Shared& BUFFER();
}  // namespace buffer

void record(Level level, std::string_view target, std::string message);
void record(Level level, std::string_view target, std::string_view message);
inline void record(Level level, std::string_view target, const char* message) {
    record(level, target, std::string_view(message));
}
std::vector<LogEntry> snapshot();
// Empties the buffer and resets the dropped count; the start instant stays.
void clear();
std::uint64_t dropped();

}  // namespace kavelon_ui::log_buffer
