/*
 * Keeps the latest log entries in one process-wide buffer. The free functions lock its mutex and
 * then use Buffer, which does no locking itself; snapshot returns copies that stay valid after the
 * lock is gone. Times count from the first recorded entry, and clear leaves that start alone, so
 * later entries keep the same time base.
 */
#include "kavelon_ui/log_buffer.hpp"

#include <limits>

#include <fmt/format.h>

namespace kavelon_ui::log_buffer {

namespace {

// Both "\r\n" and a lone '\r' become one '\n': "a\r\nb\rc" turns into "a\nb\nc".
std::string normalise_line_ends(std::string message) {
    if (message.find('\r') == std::string::npos) return message;
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Counts UTF-8 lead bytes, so a multi-byte letter is one character.
void limit_length(std::string& message) {
    // There are never more characters than bytes, so a message this short needs no count.
    if (message.size() <= MESSAGE_LIMIT) return;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto byte = static_cast<unsigned char>(message[i]);
        if ((byte & 0xC0) == 0x80) continue;
        // This is the lead byte of the first character too many, so cutting here splits no letter.
        // The ellipsis comes on top of the limit.
        if (chars == MESSAGE_LIMIT) {
            message.resize(i);
            message += "\u2026";
            return;
        }
        ++chars;
    }
}

std::uint64_t elapsed_between(std::chrono::steady_clock::time_point start,
                              std::chrono::steady_clock::time_point now) {
    // A time before the start counts as zero; cast to unsigned, a negative difference would become
    // a huge number.
    if (now <= start) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (ms < 0) return 0;
    return static_cast<std::uint64_t>(ms);
}

}  // namespace

std::string_view display_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "TRACE";
}

std::string LogEntry::time_text() const {
    // 61234 ms gives "01:01.234", and 3661234 ms gives "1:01:01.234": hours appear only from the
    // first full hour on.
    const std::uint64_t m = elapsed_ms;
    const std::uint64_t millis = m % 1000;
    const std::uint64_t seconds = (m / 1000) % 60;
    const std::uint64_t minutes = (m / 60'000) % 60;
    if (m < 3'600'000) return fmt::format("{:02}:{:02}.{:03}", minutes, seconds, millis);
    return fmt::format("{}:{:02}:{:02}.{:03}", m / 3'600'000, minutes, seconds, millis);
}

std::string LogEntry::line() const {
    return fmt::format("{} {:<5} {}: {}", time_text(), display_name(level), target, message);
}

void Buffer::record(Level level, std::string_view target, std::string message) {
    record(level, target, std::move(message), std::chrono::steady_clock::now());
}

void Buffer::record(Level level, std::string_view target, std::string message,
                    std::chrono::steady_clock::time_point now) {
    if (!start) start = now;
    const std::uint64_t elapsed = elapsed_between(*start, now);
    // Makes room before the push, so the size stays within CAPACITY. The drop count stops at its
    // maximum instead of wrapping to zero.
    while (entries.size() >= CAPACITY) {
        entries.pop_front();
        if (dropped != std::numeric_limits<std::uint64_t>::max()) ++dropped;
    }
    // Line ends go first, so that "\r\n" counts as one character towards the limit.
    message = normalise_line_ends(std::move(message));
    limit_length(message);
    entries.push_back(LogEntry{std::string(target), std::move(message), elapsed, level});
}

namespace buffer {
Shared& BUFFER() {
    // Built on first use, which C++ makes thread-safe, so even static initialisers can log.
    static Shared shared;
    return shared;
}
}  // namespace buffer

void record(Level level, std::string_view target, std::string message) {
    auto& shared = buffer::BUFFER();
    std::lock_guard lock(shared.mutex);
    // The clock is read inside this call, under the lock, so entries from several threads are
    // stored in time order.
    shared.state.record(level, target, std::move(message));
}

void record(Level level, std::string_view target, std::string_view message) {
    record(level, target, std::string(message));
}

std::vector<LogEntry> snapshot() {
    auto& shared = buffer::BUFFER();
    std::lock_guard lock(shared.mutex);
    return {shared.state.entries.begin(), shared.state.entries.end()};
}

void clear() {
    auto& shared = buffer::BUFFER();
    std::lock_guard lock(shared.mutex);
    shared.state.entries.clear();
    shared.state.dropped = 0;
}

std::uint64_t dropped() {
    auto& shared = buffer::BUFFER();
    std::lock_guard lock(shared.mutex);
    return shared.state.dropped;
}

}  // namespace kavelon_ui::log_buffer
