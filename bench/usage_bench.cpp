// The usage report steps of every frame, and the first frame's read of a
// large pending camera list; an empty frame of the same object is the
// reference.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

// Holds every report until it is dropped.
class HeldSite final : public kavelon_app::SiteBackend {
public:
    ~HeldSite() override { open(); }
    std::expected<kavelon_app::site::Release, std::string> fetch_release(const std::vector<std::string>&) override {
        // Both fetches fail at once, so send_report is the only call here that can hold a thread.
        return std::unexpected(std::string("none"));
    }
    std::expected<std::string, std::string> fetch_about(const std::vector<std::string>&, const std::string&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<void, std::string> send_report(const std::vector<std::string>&, const kavelon_app::UsageReport&) override {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first sleep and after each wake-up, so a report sent
        // after open() returns at once and a spurious wake-up releases nothing.
        changed_.wait(lock, [&] { return open_; });
        return {};
    }
    // One way: nothing sets the flag back. It changes under the mutex, so a sender that has just
    // found it false can't fall asleep past the notification, which goes out once the lock is
    // free.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class MemorySettings final : public kavelon_settings::SettingsBackend {
public:
    // Taken by value: the benchmark passes the same const map on every iteration, so each app
    // writes to its own copy and the next one starts from the same settings.
    explicit MemorySettings(std::map<std::string, std::string> stored) : stored_(std::move(stored)) {}
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
        const auto it = stored_.find(std::string(key));
        // A key never stored is a successful read of an empty optional, distinct from the error
        // side of the result.
        if (it == stored_.end()) return std::optional<std::string>{};
        return std::optional<std::string>(it->second);
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        stored_[std::string(key)] = std::string(value);
        return {};
    }

private:
    std::map<std::string, std::string> stored_;
};

// Reports every variable as unset, so a lookup through it gives the same answer on any machine.
kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// 0 nothing to send, 1 a send in flight, 2 the whole empty frame.
void BM_UsageSteps(benchmark::State& state) {
    kavelon_ui::HeadlessUi ui;
    auto site = std::make_shared<HeldSite>();
    kavelon_app::KavelonApp app(no_environment());
    app.backends.site = site;
    app.startup.update_check_started = true;
    // Runs before the loop, so the work of a first frame stays out of all three cases.
    ui.frame([&] { app.ui(ui); });
    if (state.range(0) == 1) {
        // Gives the tick something to send. The send then stays held in HeldSite until open() is
        // called after the loop, so the polls meet an unfinished report. Without the check below,
        // a send that never started would be timed as a second case 0.
        app.site.session_counters.photos_viewed = 1;
        app.tick_usage_reporting(ui);
        if (!app.site.report_inflight) {
            state.SkipWithError("no send started");
            return;
        }
    }
    double t = 0.0;
    for (auto _ : state) {
        if (state.range(0) == 2) {
            // Each frame gets a later time than the one before, as at 60 frames a second: 60
            // iterations move the clock by one second.
            t += 1.0 / 60.0;
            ui.set_time(t);
            ui.frame([&] { app.ui(ui); });
        } else {
            app.poll_usage_reports(ui);
        }
    }
    // Releases a held report while app is still alive; app is declared after site and is therefore
    // destroyed first.
    site->open();
}
BENCHMARK(BM_UsageSteps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The first frame with `range(0)` pending cameras stored.
void BM_UsageFirstFrameRestore(benchmark::State& state) {
    std::string cameras;
    // One line per camera: count, tab, name, newline. i = 0 gives count 1 for "Maker Model 0", and
    // i = 999 gives count 1000 for "Maker Model 999". The names all differ, so no two lines can
    // merge into one entry, which the size check below relies on. A range of 0 leaves the string
    // empty.
    for (int i = 0; i < state.range(0); ++i) cameras += std::to_string(i + 1) + "\tMaker Model " + std::to_string(i) + "\n";
    const std::map<std::string, std::string> stored = {{"welcome_acknowledged", "1"},
                                                       {"installation_id", "0123456789abcdef0123456789abcdef"},
                                                       {"pending_stats", "1,2,3,4"},
                                                       {"pending_cameras", cameras}};
    kavelon_ui::HeadlessUi ui;
    for (auto _ : state) {
        // Only an app's first frame is wanted, so each iteration needs a new one; building it and,
        // further down, destroying it happen with the timer stopped.
        state.PauseTiming();
        auto app = std::make_unique<kavelon_app::KavelonApp>(no_environment());
        app->backends.settings.attach(std::make_unique<MemorySettings>(stored));
        app->startup.update_check_started = true;
        state.ResumeTiming();
        ui.frame([&] { app->ui(ui); });
        state.PauseTiming();
        // Guards the figure: if the list was not read during the timed frame, the time says
        // nothing about restoring it.
        if (app->site.pending_cameras.counts.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("cameras not restored");
        }
        app->chrome.general.send_stats = false;  // no report at the object's end
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UsageFirstFrameRestore)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
