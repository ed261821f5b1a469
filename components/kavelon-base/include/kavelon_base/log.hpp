#pragma once
// Process-wide logging facade: levels, targets and one installed sink.
// Records above the maximum level are never formatted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kavelon_log {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE"; "OFF" for Off.
std::string_view level_name(Level level);

// Trimmed, ASCII-case-insensitive "off" … "trace"; anything else is nullopt.
std::optional<Level> parse_level(std::string_view text);

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the only sink of the process. Returns false and drops `logger`
// when one is installed already.
bool set_logger(std::unique_ptr<Logger> logger);
Logger* logger();

void set_max_level(Level level);
Level max_level();

inline bool level_enabled(Level level) {
    extern std::atomic<std::uint8_t> g_max_level;
    return static_cast<std::uint8_t>(level) != 0 &&
           static_cast<std::uint8_t>(level) <= g_max_level.load(std::memory_order_relaxed);
}

// Hands an already formatted record to the sink.
void write(Level level, std::string_view target, std::string_view message);

namespace detail {
// Tests only: remove the installed sink so another can be installed.
void reset_for_tests();
}  // namespace detail

}  // namespace kavelon_log

// The message arguments are evaluated and formatted only when the level passes.
#define KAVELON_LOG_AT(level, target, ...)                                                \
    do {                                                                                  \
        if (::kavelon_log::level_enabled(level)) {                                        \
            ::kavelon_log::write(level, target, ::fmt::format(__VA_ARGS__));              \
        }                                                                                 \
    } while (0)

#define LOG_ERROR(target, ...) KAVELON_LOG_AT(::kavelon_log::Level::Error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) KAVELON_LOG_AT(::kavelon_log::Level::Warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) KAVELON_LOG_AT(::kavelon_log::Level::Info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) KAVELON_LOG_AT(::kavelon_log::Level::Debug, target, __VA_ARGS__)
#define LOG_TRACE(target, ...) KAVELON_LOG_AT(::kavelon_log::Level::Trace, target, __VA_ARGS__)
