/*
 * Routes log records to one process-wide sink. Installing takes a mutex, while writers load an
 * atomic pointer without locking and drop the record when there is no sink or it declines the
 * level and target. The maximum level is stored separately; write itself does not consult it.
 */
#include "kavelon_base/log.hpp"

#include <mutex>

#include "kavelon_base/ascii.hpp"

namespace kavelon_log {

std::atomic<std::uint8_t> g_max_level{0};

namespace {
std::mutex g_install_mutex;
std::atomic<Logger*> g_logger{nullptr};
// Owned for the whole process once installed; never freed while running so
// other threads may hold the raw pointer.
std::unique_ptr<Logger> g_owned;
}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Off: return "OFF";
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "OFF";
}

// Ignores case and surrounding whitespace, so " Warn\n" gives Warn; an empty text or another word
// such as "warning" gives no level.
std::optional<Level> parse_level(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    const std::string lower = kavelon_base::ascii_lower(text);
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

// The first sink wins. A later one is refused and destroyed with the parameter.
bool set_logger(std::unique_ptr<Logger> logger) {
    std::lock_guard lock(g_install_mutex);
    if (g_logger.load() != nullptr) return false;
    g_owned = std::move(logger);
    // Published after ownership is settled, so a thread that sees the pointer finds a complete
    // object.
    g_logger.store(g_owned.get());
    return true;
}

Logger* logger() { return g_logger.load(std::memory_order_acquire); }

// Relaxed order is enough because no other data is published through this value.
void set_max_level(Level level) { g_max_level.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed); }

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

void write(Level level, std::string_view target, std::string_view message) {
    Logger* sink = logger();
    if (sink == nullptr || !sink->enabled(level, target)) return;
    sink->log(Record{level, target, message});
}

namespace detail {
// Frees the sink, so no other thread may be logging or still hold the pointer from logger().
void reset_for_tests() {
    std::lock_guard lock(g_install_mutex);
    g_logger.store(nullptr);
    g_owned.reset();
    g_max_level.store(0);
}
}  // namespace detail

}  // namespace kavelon_log
