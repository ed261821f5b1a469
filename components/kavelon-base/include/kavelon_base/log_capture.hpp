/*
 * Log calls from any thread reach a nested sink that appends copies under a mutex, and the test
 * reads them back as a snapshot.
 */
#pragma once
// A log sink that keeps every record, installed for its own lifetime as the
// process's only sink. Used by tests.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavelon_base/log.hpp"

namespace kavelon_log {

struct CapturedRecord {
    // Owned strings, because the views in a `Record` need not outlive the log call.
    Level level;
    std::string target;
    std::string message;
};

class LogCapture {
public:
    LogCapture() {
        // Must come first: `set_logger` drops the new sink while another is installed, which would
        // leave `sink_` dangling.
        detail::reset_for_tests();
        auto sink = std::make_unique<Sink>();
        sink_ = sink.get();
        set_logger(std::move(sink));
        set_max_level(Level::Trace);
    }
    ~LogCapture() { detail::reset_for_tests(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() const {
        // Held until the copy is complete, so a concurrent `log` cannot reallocate the vector
        // midway.
        std::lock_guard lock(sink_->mutex);
        return sink_->records;
    }

private:
    struct Sink : Logger {
        bool enabled(Level, std::string_view) const override { return true; }
        void log(const Record& r) override {
            std::lock_guard lock(mutex);
            records.push_back({r.level, std::string(r.target), std::string(r.message)});
        }
        void flush() override {}
        mutable std::mutex mutex;
        std::vector<CapturedRecord> records;
    };
    // Not owned: ownership went to `set_logger`.
    Sink* sink_;
};

}  // namespace kavelon_log
