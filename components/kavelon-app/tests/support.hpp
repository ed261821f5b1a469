/*
 * Lets a test run a KavelonApp while its outside services are replaced by objects that the test
 * sets up and reads back. Most fakes share one Journal through a shared pointer, so the order of
 * calls across several backends can be compared as one list of texts. GatedSite instead keeps its
 * own list and holds each call until the test lets it go, which makes the moments between request
 * and answer testable. AppFixture builds the journal, the headless toolkit and the application for
 * each test, but attaches no backend; a test passes the journal to the fakes it needs.
 */
#pragma once
// Fakes of the application's tests: an environment, backends that record
// what they were asked in one shared journal, and a headless frame loop.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"

namespace app_test {

// Calls in the order they happened, from any thread.
class Journal {
public:
    // Wakes all waiters, since each may be waiting for a different count.
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    // Returns a copy, so the caller can compare it while other threads go on adding.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Waits up to ten seconds for at least `count` entries.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so entries that are already there return at
        // once. False means the time ran out.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entries_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// A recipe that only turns the frame, clockwise.
inline kavelon_domain::EditRecipe turned(std::uint8_t quarters) {
    kavelon_domain::EditRecipe r;
    // One quarter is 90 degrees, so turned(3) is 270. The number is stored as given, without
    // wrapping at 4.
    r.rotation_quarters = quarters;
    return r;
}

// The returned function owns the map, so it may outlive the caller's copy. A name not listed reads
// as unset, which differs from a variable listed with an empty text. The name must not be null.
inline kavelon_app::Environment environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// Notes every call; the save dialog answers `destination`, a start
// answers `start_error` when it is set.
class RecordingArchive final : public kavelon_app::ArchiveBackend {
public:
    // The name is the prefix of every journal entry, so two archives can share a journal and still
    // be told apart: "zip" gives "zip.shutdown".
    RecordingArchive(std::shared_ptr<Journal> journal, std::string name) : journal_(std::move(journal)), name_(std::move(name)) {}
    std::optional<std::filesystem::path> choose_destination(const std::string& suggested,
                                                            const std::optional<std::filesystem::path>& folder) override {
        journal_->add(name_ + ".choose " + suggested);
        // Kept even when no destination is answered, so a test can check the folder offered by a
        // dialog that chose nothing.
        folders.push_back(folder);
        return destination;
    }
    std::expected<void, std::string> start(const std::filesystem::path& path,
                                           std::vector<kavelon_app::ArchiveEntry> entries) override {
        journal_->add(name_ + ".start " + path.string());
        // The entries are stored before the error is looked at, so a refused start is still
        // counted here and in the journal.
        started.push_back(std::move(entries));
        if (start_error) return std::unexpected(*start_error);
        return {};
    }
    void shutdown() override { journal_->add(name_ + ".shutdown"); }

    // Empty until a test sets it, so by default the dialog answers with no path.
    std::optional<std::filesystem::path> destination;
    std::optional<std::string> start_error;
    std::vector<std::optional<std::filesystem::path>> folders;  // each save dialog's starting folder
    std::vector<std::vector<kavelon_app::ArchiveEntry>> started;

private:
    std::shared_ptr<Journal> journal_;
    std::string name_;
};

// Accepts every start, with no way to make one fail. The entries of each start are kept in call
// order, and the journal gets the target path.
class RecordingDiskArchive final : public kavelon_app::DiskArchiveBackend {
public:
    explicit RecordingDiskArchive(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::expected<void, std::string> start(const std::string& disk_path,
                                           std::vector<kavelon_app::ArchiveEntry> entries) override {
        journal_->add("disk_archive.start " + disk_path);
        started.push_back(std::move(entries));
        return {};
    }
    void shutdown() override { journal_->add("disk_archive.shutdown"); }

    std::vector<std::vector<kavelon_app::ArchiveEntry>> started;

private:
    std::shared_ptr<Journal> journal_;
};

// Answers what the test set; records every call.
class RecordingDelivery final : public kavelon_app::DeliveryBackend {
public:
    explicit RecordingDelivery(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    // Notes the number of files in the journal, as "delivery.start 2", and keeps the files
    // themselves. The interface makes the calls const, which is why the lists they change are
    // mutable.
    std::expected<void, std::string> start(const std::vector<kavelon_app::DeliveryFile>& files) const override {
        journal_->add("delivery.start " + std::to_string(files.size()));
        started.push_back(files);
        return start_answer;
    }
    std::expected<kavelon_app::DeliveryProgress, std::string> progress() const override {
        journal_->add("delivery.progress");
        if (!reports.empty()) {
            // Copied before the erase, which would destroy the front element. With reports P1 and
            // P2 the first call gives P1 and removes it; the second and all later calls give P2.
            auto next = reports.front();
            if (reports.size() > 1) reports.erase(reports.begin());
            return next;
        }
        // Reached only while no reports are set, so an untouched fake behaves as if nothing were
        // being sent.
        return std::unexpected(std::string("no active transfer"));
    }
    void stop() const override { journal_->add("delivery.stop"); }
    std::expected<void, std::string> start_internet(const kavelon_app::InternetRequest& request) const override {
        journal_->add("delivery.start_internet");
        requests.push_back(request);
        return internet_answer;
    }
    std::optional<kavelon_app::InternetProgress> internet_progress() const override {
        journal_->add("delivery.internet_progress");
        return internet_report;
    }
    std::expected<void, std::string> confirm_internet(const std::string& code) const override {
        journal_->add("delivery.confirm_internet " + code);
        return confirm_answer;
    }
    void stop_internet() const override { journal_->add("delivery.stop_internet"); }

    // A default-constructed expected<void> holds success, so starts and confirmations succeed
    // until a test assigns an error.
    std::expected<void, std::string> start_answer;
    // Given in turn; the last one again and again.
    mutable std::vector<std::expected<kavelon_app::DeliveryProgress, std::string>> reports;
    std::expected<void, std::string> internet_answer;
    // Empty by default: no internet transfer to report on.
    std::optional<kavelon_app::InternetProgress> internet_report;
    std::expected<void, std::string> confirm_answer;
    mutable std::vector<std::vector<kavelon_app::DeliveryFile>> started;
    mutable std::vector<kavelon_app::InternetRequest> requests;

private:
    std::shared_ptr<Journal> journal_;
};

// Journals only the question for the path. Both file dialogs answer with no choice, and backup and
// restore succeed without touching a file.
class RecordingDatabase final : public kavelon_ui::DatabaseBackend {
public:
    explicit RecordingDatabase(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::optional<std::filesystem::path> path() const override {
        journal_->add("database.path");
        return std::filesystem::path("/data/cache.db");
    }
    std::optional<std::filesystem::path> choose_backup_path() override { return std::nullopt; }
    std::optional<std::filesystem::path> choose_restore_path() override { return std::nullopt; }
    std::expected<void, i18n::Message> backup_to(const std::filesystem::path&) override { return {}; }
    std::expected<void, i18n::Message> restore_from(const std::filesystem::path&) override { return {}; }

private:
    std::shared_ptr<Journal> journal_;
};

// The preview store's maintenance calls with their arguments and the name
// of the thread that made them.
class RecordingPreviewStore final : public kavelon_preview::PreviewCacheBackend {
public:
    explicit RecordingPreviewStore(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    // Every lookup is a miss and stores are dropped without a journal entry, so the journal shows
    // maintenance calls alone.
    std::optional<kavelon_preview::CachedPreview> load(std::uint64_t, kavelon_preview::PreviewSize) override {
        return std::nullopt;
    }
    void store(std::uint64_t, kavelon_preview::PreviewSize, const kavelon_preview::CachedPreview&) override {}
    void remove(std::uint64_t, kavelon_preview::PreviewSize) override {}
    std::uint64_t evict_stale(std::chrono::nanoseconds age) override {
        // Whole seconds, rounded down: an age of 90.5 s is written as "evict_stale 90".
        note("evict_stale " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(age).count()));
        return 0;
    }
    std::uint64_t evict_to_budget(std::uint64_t budget) override {
        note("evict_to_budget " + std::to_string(budget));
        return 0;
    }
    std::uint64_t cleanup() override {
        note("cleanup");
        return 0;
    }
    std::optional<kavelon_preview::CacheLocations> locations() override { return std::nullopt; }
    std::optional<kavelon_preview::CacheUsage> usage() override { return std::nullopt; }
    std::optional<kavelon_preview::CacheClearOutcome> clear() override { return std::nullopt; }

private:
    // Adds the calling thread's name after " @", so a test can tell on which thread the
    // maintenance ran. The buffer starts zeroed, so a failed name lookup leaves an empty name;
    // Linux limits names to 16 bytes with the terminator, so 32 are enough.
    void note(const std::string& call) {
        char name[32] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        journal_->add(call + " @" + name);
    }
    std::shared_ptr<Journal> journal_;
};

// Settings in memory; chosen keys fail with "<key> broken". Every read
// is journalled as "settings.get <key>".
class FakeSettings final : public kavelon_settings::SettingsBackend {
public:
    FakeSettings(std::shared_ptr<Journal> journal, std::map<std::string, std::string> stored,
                 std::set<std::string> failing = {})
        : journal_(std::move(journal)), stored_(std::move(stored)), failing_(std::move(failing)) {}

    // Gives three different answers: an error for a key set to fail, success with an empty
    // optional for a key that was not stored, and success with the text otherwise. The entry is
    // made first, so failed reads are journalled too.
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
        journal_->add("settings.get " + std::string(key));
        if (failing_.contains(std::string(key))) return std::unexpected(std::string(key) + " broken");
        const auto it = stored_.find(std::string(key));
        if (it == stored_.end()) return std::optional<std::string>{};
        return std::optional<std::string>(it->second);
    }
    // A refused write is journalled but leaves the stored text as it was. The journal shows the
    // key without the value; value() gives the text.
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        journal_->add("settings.set " + std::string(key));
        if (failing_.contains(std::string(key))) return std::unexpected(std::string(key) + " broken");
        stored_[std::string(key)] = std::string(value);
        return {};
    }

    // The text stored under `key`, if any.
    std::optional<std::string> value(const std::string& key) const {
        // Reads the map directly, not through get(), so a test's own look adds nothing to the
        // journal.
        const auto it = stored_.find(key);
        if (it == stored_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::shared_ptr<Journal> journal_;
    std::map<std::string, std::string> stored_;
    std::set<std::string> failing_;
};

// Site calls that wait until the test lets them answer, in the order they
// came. Each call is journalled as "site.release" or "site.about <code>".
class GatedSite final : public kavelon_app::SiteBackend {
public:
    // An error until a test assigns a release.
    std::expected<kavelon_app::site::Release, std::string> release = std::unexpected(std::string("no release"));
    std::function<std::expected<std::string, std::string>(const std::string&)> about =
        [](const std::string& code) { return std::expected<std::string, std::string>("about " + code); };
    bool throws = false;  // the calls end by an exception instead

    std::expected<kavelon_app::site::Release, std::string> fetch_release(const std::vector<std::string>& hosts) override {
        wait_turn("site.release", hosts);
        // Thrown after the turn has come, so a call that throws also counts among the answered
        // ones.
        if (throws) throw std::runtime_error("backend broke");
        return release;
    }
    std::expected<std::string, std::string> fetch_about(const std::vector<std::string>& hosts,
                                                        const std::string& language) override {
        wait_turn("site.about " + language, hosts);
        if (throws) throw std::runtime_error("backend broke");
        return about(language);
    }
    std::expected<void, std::string> send_report(const std::vector<std::string>& hosts,
                                                 const kavelon_app::UsageReport&) override {
        // Waits its turn like the others, but ignores `throws` and succeeds.
        wait_turn("site.report", hosts);
        return {};
    }

    // Lets the next `count` calls (waiting or still to come) answer.
    void let(std::size_t count = 1) {
        {
            std::lock_guard lock(mutex_);
            // The permits add up and are not tied to a particular call, so let() may also run
            // before the call comes in, which then passes without stopping. The inner block frees
            // the mutex before the waiters are woken.
            allowed_ += count;
        }
        changed_.notify_all();
    }
    // Waits until `count` calls have come in.
    bool wait_for_calls(std::size_t count) {
        std::unique_lock lock(mutex_);
        // False after ten seconds, so a test should check the answer before relying on the calls.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }
    // Waits until `count` calls have answered.
    bool wait_for_answers(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Calls are counted as they leave the gate, just before the method returns, so the caller
        // may still be handling the result when this gives true.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_ >= count; });
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The hosts of the call that came in last; a later call replaces them even while an earlier
    // one is waiting.
    std::vector<std::string> last_hosts() const {
        std::lock_guard lock(mutex_);
        return hosts_;
    }

private:
    // The heart of the gate. Each call takes its position in calls_ as its turn and passes once
    // more calls than that are allowed: after let(2), turns 0 and 1 go through and turn 2 waits
    // until the total is 3. The first wake-up serves wait_for_calls(), the second
    // wait_for_answers().
    void wait_turn(std::string what, const std::vector<std::string>& hosts) {
        std::unique_lock lock(mutex_);
        const std::size_t turn = calls_.size();
        calls_.push_back(std::move(what));
        hosts_ = hosts;
        changed_.notify_all();
        // Waits without a time limit, so every call a test provokes needs its let() before the
        // calling thread can go on.
        changed_.wait(lock, [&] { return allowed_ > turn; });
        ++answered_;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::string> hosts_;
    std::size_t allowed_ = 0;
    std::size_t answered_ = 0;
};

// An application with a scripted environment in a headless context.
class AppFixture : public ::testing::Test {
protected:
    // Runs after the members are built, so the application already exists when the language is
    // chosen. The language is shared by the whole process, hence the reset in TearDown. A derived
    // fixture that overrides this must call it.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // Moves the toolkit's clock on by a sixtieth of a second before drawing, so its timing follows
    // the number of frames and not the speed of the machine.
    void frame() {
        time_ += 1.0 / 60.0;
        ui.set_time(time_);
        ui.frame([&] { app->ui(ui); });
    }
    // As the program draws while no input comes: the frame of an event,
    // then those the toolkit asks for to show it.
    void event_frames() {
        // One step of the clock covers the whole group of frames.
        time_ += 1.0 / 60.0;
        ui.set_time(time_);
        (void)ui.event_frames([&] { app->ui(ui); });
    }
    // Frames until the remote source on its way came in or failed.
    void settle_opening() {
        // At least 2 ms a round and 5000 rounds give the opening ten seconds or more. Drawing in
        // between lets the application take in a result that has arrived.
        for (int i = 0; i < 5000 && app->sources.opening; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        // A fatal failure ends only this helper; the calling test goes on unless it checks for it.
        ASSERT_FALSE(app->sources.opening);
    }

    // Members are destroyed in reverse order, so the application goes before the toolkit and the
    // journal. Fakes hold shared ownership of the journal and may keep it longer.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    kavelon_ui::HeadlessUi ui;
    // LANG is the one variable the application can see through this environment, which keeps the
    // settings of the machine out of the tests.
    std::unique_ptr<kavelon_app::KavelonApp> app =
        std::make_unique<kavelon_app::KavelonApp>(environment({{"LANG", "en_US.UTF-8"}}));
    double time_ = 0.0;
};

}  // namespace app_test
