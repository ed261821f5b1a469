/*
 * Sends log records to two places with separate limits: the interface's log buffer and an output
 * stream. The threshold, read from an environment variable, governs the stream; the capture level
 * derived from it governs the buffer and is usually more verbose. Installing works out both
 * levels, registers the logger and then opens the global limit as far as the capture level.
 */
#include "kavelon_desktop/logger.hpp"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "kavelon_desktop/renderer.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_desktop {

using kavelon_log::Level;

namespace {

// Relies on the level numbers rising with verbosity: under a limit of Warn, Error passes and Info
// does not.
bool at_or_below(Level level, Level limit) {
    return level != Level::Off && static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(limit);
}

// The buffer's numbering has no Off and sits one lower. `log` has already turned Off away, so the
// subtraction does not go below zero.
kavelon_ui::log_buffer::Level buffer_level(Level level) {
    return static_cast<kavelon_ui::log_buffer::Level>(static_cast<std::uint8_t>(level) - 1);
}

}  // namespace

// An unset or unknown value keeps the default threshold. With `info`, the stream stops at Info
// while the buffer also takes Debug.
LoggerLevels logger_levels(std::optional<std::string_view> variable) {
    LoggerLevels levels;
    if (variable) {
        if (const auto parsed = kavelon_log::parse_level(*variable)) levels.threshold = *parsed;
    }
    switch (levels.threshold) {
        case Level::Off: levels.capture = Level::Off; break;
        case Level::Trace: levels.capture = Level::Trace; break;
        default: levels.capture = Level::Debug; break;
    }
    return levels;
}

bool is_webrtc_driver_target(std::string_view target) {
    if (!target.starts_with(WEBRTC_DRIVER_TARGET)) return false;
    const std::string_view rest = target.substr(WEBRTC_DRIVER_TARGET.size());
    return rest.empty() || rest.starts_with("::");
}

bool StderrLogger::enabled(Level level, std::string_view) const { return at_or_below(level, levels_.capture); }

void StderrLogger::log(const kavelon_log::Record& record) {
    if (!at_or_below(record.level, levels_.capture)) return;
    // The record's own level does not matter here: with a threshold of Warn even a driver's Error
    // is dropped, from the buffer too.
    if (is_webrtc_driver_target(record.target) && !at_or_below(Level::Debug, levels_.threshold)) return;
    kavelon_ui::log_buffer::record(buffer_level(record.level), record.target, record.message);
    if (at_or_below(record.level, levels_.threshold)) {
        // One write per line, so lines of different threads never mix.
        const std::string line =
            fmt::format("[{} {}] {}\n", kavelon_log::level_name(record.level), record.target, record.message);
        std::fwrite(line.data(), 1, line.size(), out_);
    }
}

void StderrLogger::flush() { std::fflush(out_); }

bool install_logger(LoggerLevels levels, std::FILE* out) {
    if (!kavelon_log::set_logger(std::make_unique<StderrLogger>(levels, out))) return false;
    // Uses the capture level, as the threshold would cut off records meant for the buffer alone. A
    // refused installation leaves the global limit unchanged.
    kavelon_log::set_max_level(levels.capture);
    return true;
}

bool install_logger() {
    const auto value = env_text(LOG_LEVEL_VARIABLE);
    return install_logger(logger_levels(value ? std::optional<std::string_view>(*value) : std::nullopt), stderr);
}

}  // namespace kavelon_desktop
