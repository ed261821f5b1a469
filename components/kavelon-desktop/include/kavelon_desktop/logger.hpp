#pragma once
// The process-wide log sink: prints on standard error up to the threshold
// and copies records up to the capture level into the in-app log.

#include <cstdio>
#include <optional>
#include <string_view>

#include "kavelon_base/log.hpp"

namespace kavelon_desktop {

inline constexpr const char* LOG_LEVEL_VARIABLE = "KAVELON_LOG";

// Target of the WebRTC peer-connection driver: its per-packet transport
// records. The peer connection itself logs under the parent "webrtc".
inline constexpr std::string_view WEBRTC_DRIVER_TARGET = "webrtc::driver";

struct LoggerLevels {
    kavelon_log::Level threshold = kavelon_log::Level::Warn;
    kavelon_log::Level capture = kavelon_log::Level::Debug;
};

// From the log-level variable's value (absent, invalid or unknown: warn).
LoggerLevels logger_levels(std::optional<std::string_view> variable);

// Exactly the driver's target or one below it ("webrtc::driver::…").
bool is_webrtc_driver_target(std::string_view target);

class StderrLogger final : public kavelon_log::Logger {
public:
    explicit StderrLogger(LoggerLevels levels, std::FILE* out = stderr) : levels_(levels), out_(out) {}

    bool enabled(kavelon_log::Level level, std::string_view target) const override;
    void log(const kavelon_log::Record& record) override;
    void flush() override;

    LoggerLevels levels() const { return levels_; }

private:
    const LoggerLevels levels_;
    std::FILE* const out_;
};

// Installs a StderrLogger from the log-level variable as the only sink and
// sets the facade's maximum level to its capture level. False, changing
// nothing, when a sink is installed already.
bool install_logger();
bool install_logger(LoggerLevels levels, std::FILE* out);

}  // namespace kavelon_desktop
