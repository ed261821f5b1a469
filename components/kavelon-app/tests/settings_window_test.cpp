/*
 * Drives the settings window through simulated clicks and checks what each choice changes in the
 * app, writes to the settings and starts as a preview cache job. A fake settings backend and a
 * fake preview store write to one shared journal, so a test can compare the exact order of writes
 * and jobs. Cache jobs run on other threads: a test waits for them with await_jobs before reading
 * the journal, and draws a further frame before expecting their outcome in the status line. The
 * store can hold a measurement back, which makes the overlap of jobs repeatable.
 */
#include <atomic>
#include <condition_variable>

#include "kavelon_i18n/keys.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_preview::CacheClearOutcome;
using kavelon_preview::CacheUsage;

// A preview store that notes its jobs; a measurement can be held back.
class JobStore final : public kavelon_preview::PreviewCacheBackend {
public:
    explicit JobStore(std::shared_ptr<app_test::Journal> journal) : journal_(std::move(journal)) {}

    std::optional<kavelon_preview::CachedPreview> load(std::uint64_t, kavelon_preview::PreviewSize) override {
        return std::nullopt;
    }
    void store(std::uint64_t, kavelon_preview::PreviewSize, const kavelon_preview::CachedPreview&) override {}
    void remove(std::uint64_t, kavelon_preview::PreviewSize) override {}
    std::uint64_t evict_stale(std::chrono::nanoseconds) override { return 0; }
    std::uint64_t evict_to_budget(std::uint64_t budget) override {
        journal_->add("evict_to_budget " + std::to_string(budget));
        return 0;
    }
    std::uint64_t cleanup() override { return 0; }
    std::optional<kavelon_preview::CacheLocations> locations() override {
        return kavelon_preview::CacheLocations{"/data/previews.db", "/data/previews"};
    }
    std::optional<CacheUsage> usage() override {
        {
            // The wait has its own scope, so the mutex is free again before the journal is
            // written. While hold_ is set the calling thread blocks here, which keeps the job busy
            // until release().
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return !hold_; });
        }
        journal_->add("usage");
        // 3 << 20 is 3145728 bytes, which the window tests expect to read as 3.0 MB.
        return CacheUsage{1 << 20, 2 << 20, 0, 0, 3 << 20, 7};
    }
    std::optional<CacheClearOutcome> clear() override {
        journal_->add("clear");
        // Read without the mutex, so a test sets outcome only while no job is running.
        return outcome;
    }

    // Has to be called before the measurement starts; one that has already passed the wait is not
    // stopped.
    void hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        // Notified after the lock is given up, so a woken thread can take the mutex at once.
        released_.notify_all();
    }

    CacheClearOutcome outcome{3, 0};

private:
    std::shared_ptr<app_test::Journal> journal_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
};

class SettingsWindow : public app_test::UiProbe {
protected:
    // The app takes ownership of the fake settings, and the raw pointer stays behind for reading
    // stored values. The failing keys are handed over at construction, so a derived fixture must
    // fill them before it calls this.
    void SetUp() override {
        UiProbe::SetUp();
        auto fake = std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}, failing);
        settings = fake.get();
        app->backends.settings.attach(std::move(fake));
        frame();  // the first frame's read
        // The mark is set after the first frame, so the start-up entries do not show up in the
        // first since().
        journal_seen = journal->entries().size();
    }
    // The store is released first: a measurement still held would keep await_jobs waiting for its
    // full time and then fail the test.
    void TearDown() override {
        if (store) store->release();
        await_jobs();
        UiProbe::TearDown();
    }
    // Start-up work may leave entries in the journal, so tests that compare the whole journal call
    // since() once after this to discard them.
    void attach_store() {
        store = std::make_shared<JobStore>(journal);
        app->with_preview_cache(store);
        await_jobs();  // the start-up maintenance is no cache job but runs on a thread too
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void await_jobs() {
        // Waits for at most 2000 steps of 5 ms, about 10 seconds, so that a stuck job fails the
        // test instead of hanging it.
        for (int i = 0; i < 2000 && app->preview.jobs.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(app->preview.jobs.busy());
    }
    // What happened since the last call, without the first frame's reads.
    std::vector<std::string> since() {
        const auto all = journal->entries();
        std::vector<std::string> out;
        for (std::size_t i = journal_seen; i < all.size(); ++i) {
            if (!all[i].starts_with("settings.get ")) out.push_back(all[i]);
        }
        // The mark also moves past the skipped reads, so an entry is returned by one call at most.
        // Calling this and ignoring the result discards the backlog.
        journal_seen = all.size();
        return out;
    }
    ImGuiWindow* settings_window() { return window_with_id("kavelon_settings_window"); }
    void open_window() {
        app->windows.settings = true;
        frame();
        frame();
        // A failed ASSERT leaves only this helper and not the test that called it, so the test
        // goes on with its next line.
        ASSERT_NE(settings_window(), nullptr);
    }
    // Opens a drop-down of one of the two grids and picks an option.
    void pick(const char* grid, const char* combo, const char* option) {
        ImGuiWindow* w = settings_window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(click(w, combo, 40.0f, grid)) << combo;
        // The options open in a popup window of their own, so the second click goes to the topmost
        // popup and not to the settings window.
        ASSERT_TRUE(click(top_popup(), option, 1000.0f)) << option;
    }

    // Settings keys whose writes are to fail; empty unless a derived fixture fills it before
    // SetUp.
    std::set<std::string> failing;
    // Not owned: it points into the backend the app holds and is valid only as long as that
    // backend is attached.
    app_test::FakeSettings* settings = nullptr;
    // Shared with the app, so a test can still hold, release or reconfigure the store after
    // attaching it. Null in tests without a cache.
    std::shared_ptr<JobStore> store;
    std::size_t journal_seen = 0;
};

TEST_F(SettingsWindow, LanguageChoiceStoresOnlyTheLanguageAndEveryTextFollows) {
    // Starts in Russian, so that picking English is a real change and the English menu text is
    // absent beforehand.
    app->chrome.language = i18n::Lang::Ru;
    open_window();
    EXPECT_FALSE(has(drawn(), "File"));
    // The status is set as a message key and not as finished text, which is what lets it be read
    // in English after the switch.
    app->chrome.status = i18n::Message(i18n::keys::selection_cleared);
    pick("kavelon_lang_grid", "##settings_language", "English");
    EXPECT_EQ(app->chrome.language, i18n::Lang::En);
    EXPECT_EQ(app->chrome.status, "Selection cleared.") << "the status line follows";
    EXPECT_EQ(since(), std::vector<std::string>{"settings.set app_lang"});
    EXPECT_EQ(settings->value("app_lang"), "en");
    // A language choice leaves the status line to its earlier message, unlike a general setting,
    // which reports the save.
    EXPECT_NE(app->chrome.status, "Settings saved.");
    const std::string shown = drawn();
    EXPECT_TRUE(has(shown, "File"));
    EXPECT_TRUE(has(shown, "Preview detail in the viewer"));
}

TEST_F(SettingsWindow, ThemeChoiceWritesTheThemeAndNothingElse) {
    open_window();
    pick("kavelon_lang_grid", "##settings_theme", "Light");
    EXPECT_EQ(app->chrome.theme, kavelon_settings::Theme::Light);
    EXPECT_EQ(since(), std::vector<std::string>{"settings.set app_theme"});
    EXPECT_EQ(settings->value("app_theme"), "light");
    EXPECT_TRUE(app->chrome.status.empty());
}

TEST_F(SettingsWindow, AGeneralChoiceIsStoredInTheFrameItIsMade) {
    open_window();
    pick("kavelon_settings_grid", "##settings_thumbnail_size", "Large (512 px)");
    EXPECT_EQ(app->chrome.general.thumb, kavelon_settings::ThumbnailSize::Large);
    EXPECT_EQ(since(), std::vector<std::string>{"settings.set app_settings"});
    EXPECT_EQ(app->chrome.status, "Settings saved.");
    // The write above was already taken by since(), so this frame would reveal a window that saves
    // again on each draw.
    frame();
    EXPECT_TRUE(since().empty()) << "nothing more while nothing changes";
}

TEST_F(SettingsWindow, GoldenModeAndOrderAreStoredAsTheirTexts) {
    using kavelon_domain::GoldenSelection;
    // The scores 80, 20, 50 are in neither order, and the index is not zero, so both the sorting
    // and the reset can be seen. Coldest first gives 20, 50, 80 with index 0.
    app->gallery.golden_selections = {{{0, 1}, 80}, {{2, 3}, 20}, {{4, 5}, 50}};
    app->gallery.golden_index = 2;
    open_window();
    pick("kavelon_settings_grid", "##settings_golden_mode", "Strict");
    EXPECT_EQ(app->gallery.golden_mode, kavelon_domain::GoldenMode::Strict);
    EXPECT_EQ(settings->value("golden_mode"), "version=1;mode=strict");
    pick("kavelon_settings_grid", "##settings_golden_order", "Coldest first");
    EXPECT_EQ(app->gallery.golden_order, kavelon_domain::GoldenOrder::ColdestFirst);
    EXPECT_EQ(settings->value("golden_order"), "version=1;order=cold");
    EXPECT_EQ(app->gallery.golden_selections,
              (std::vector<GoldenSelection>{{{2, 3}, 20}, {{4, 5}, 50}, {{0, 1}, 80}}))
        << "the sets made follow the new order";
    EXPECT_EQ(app->gallery.golden_index, 0u) << "and the walk starts again";
    // Each choice writes its own key once; re-sorting the sets adds no write of its own.
    EXPECT_EQ(since(), (std::vector<std::string>{"settings.set golden_mode", "settings.set golden_order"}));
}

class FailingSettingsWindow : public SettingsWindow {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which passes the set on to the fake settings.
        failing = {"app_settings", "golden_mode", "golden_order", "app_lang"};
        SettingsWindow::SetUp();
    }
};

TEST_F(FailingSettingsWindow, EachFailedWriteNamesItsError) {
    open_window();
    pick("kavelon_settings_grid", "##settings_golden_mode", "Strict");
    EXPECT_EQ(app->chrome.status, "Failed to save the selection mode: golden_mode broken");
    // A failed write does not roll the choice back: the new mode stays in memory and only the
    // status line tells of the error.
    EXPECT_EQ(app->gallery.golden_mode, kavelon_domain::GoldenMode::Strict) << "applies for the run anyway";
    pick("kavelon_settings_grid", "##settings_golden_order", "Coldest first");
    EXPECT_EQ(app->chrome.status, "Failed to save the selection order: golden_order broken");
    pick("kavelon_settings_grid", "##settings_hash_algorithm", "Point sample");
    EXPECT_EQ(app->chrome.status, "Failed to save the settings: app_settings broken");
    // The new language is in force before the failure is worded, so the message about not saving
    // it is already in Russian.
    pick("kavelon_lang_grid", "##settings_language", "Русский");
    EXPECT_EQ(app->chrome.language, i18n::Lang::Ru);
    EXPECT_EQ(app->chrome.status, "Не удалось сохранить язык интерфейса: app_lang broken");
}

// The side effects of a change, by what changed.
TEST_F(SettingsWindow, ChangesStartTheCacheJobsTheyNeed) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(kavelon_settings::AppSettings&);
        std::vector<std::string> jobs;
    };
    // The budget is in megabytes: 1024 times 1048576 gives the 1073741824 bytes of the eviction. A
    // changed hash clears the store, and when the budget changes with it no eviction is expected
    // as well. Both kinds of job are followed by a new measurement, while a changed quality starts
    // none.
    const Case cases[] = {
        {"budget", [](kavelon_settings::AppSettings& s) { s.budget = 1024; },
         {"evict_to_budget 1073741824", "usage"}},
        {"hash", [](kavelon_settings::AppSettings& s) { s.hash = kavelon_domain::HashAlgorithm::PointSample; },
         {"clear", "usage"}},
        {"hash and budget", [](kavelon_settings::AppSettings& s) {
             s.hash = kavelon_domain::HashAlgorithm::PointSample;
             s.budget = 2048;
         },
         {"clear", "usage"}},
        {"quality", [](kavelon_settings::AppSettings& s) { s.quality = 50; }, {}},
    };
    attach_store();
    for (const Case& c : cases) {
        // Back to the defaults, so that each case differs from the current settings in just the
        // fields it edits.
        app->chrome.general = {};
        // One known preview key. It has to go when the hash algorithm changes and stay when
        // anything else does, which is checked at the end of the loop.
        app->gallery.preview_keys[kavelon_domain::PhotoId("local:a/1.jpg")] = {42};
        // Discards what the start-up or the previous case left in the journal.
        since();
        kavelon_settings::AppSettings edited = app->chrome.general;
        c.change(edited);
        app->apply_settings_change(edited);
        await_jobs();
        std::vector<std::string> jobs;
        for (const auto& e : since()) {
            // The settings writes are left out, since the table lists store jobs only.
            if (!e.starts_with("settings.")) jobs.push_back(e);
        }
        EXPECT_EQ(jobs, c.jobs) << c.what;
        // The budget held by the jobs must follow the edit even in the cases where no eviction was
        // started.
        EXPECT_EQ(app->preview.jobs.budget()->load(), edited.budget_bytes()) << c.what;
        EXPECT_EQ(app->gallery.preview_keys.empty(), edited.hash != kavelon_domain::HashAlgorithm::AreaAverage) << c.what;
    }
}

TEST_F(SettingsWindow, WithdrawnCameraConsentEmptiesTheCameraCountsForGood) {
    app->site.pending_cameras.counts = {{"Canon EOS R5", 4}};
    // The same camera count sits in two places, the pending counts and a report already sealed.
    // Withdrawing consent must empty both, while the report keeps its plain counters.
    app->site.sealed_report = kavelon_settings::SealedReport{"id", {1, 2, 3, 4}, {{"Canon EOS R5", 4}}};
    kavelon_settings::AppSettings edited = app->chrome.general;
    edited.send_exif = false;
    app->apply_settings_change(edited);
    EXPECT_TRUE(app->site.pending_cameras.counts.empty());
    ASSERT_TRUE(app->site.sealed_report);
    EXPECT_TRUE(app->site.sealed_report->cameras.empty());
    EXPECT_EQ(app->site.sealed_report->counters, (kavelon_settings::UsageCounters{1, 2, 3, 4})) << "counters stay";
    // The order matters to this check: the emptied camera data is written before the settings that
    // record the withdrawn consent.
    EXPECT_EQ(since(), (std::vector<std::string>{"settings.set pending_cameras", "settings.set pending_report",
                                                 "settings.set app_settings"}));
    EXPECT_EQ(settings->value("pending_cameras"), "");

    // Giving consent again starts from nothing, so this time the settings are the one thing
    // written.
    edited.send_exif = true;
    app->apply_settings_change(edited);
    EXPECT_TRUE(app->site.pending_cameras.counts.empty()) << "nothing comes back";
    EXPECT_EQ(since(), std::vector<std::string>{"settings.set app_settings"});
}

TEST_F(SettingsWindow, UsageIsMeasuredOnceARunAndShown) {
    attach_store();
    since();
    open_window();
    await_jobs();
    std::string shown = drawn();
    // The 5120.0 MB is the budget of the default settings, since the fake settings start empty.
    EXPECT_TRUE(has(shown, "Used: 3.0 MB of 5120.0 MB"));
    EXPECT_TRUE(has(shown, "/data/previews"));
    app->windows.settings = false;
    frame();
    open_window();
    await_jobs();
    // The list spans both openings of the window, so a single entry proves that the second opening
    // reused the first measurement.
    EXPECT_EQ(since(), std::vector<std::string>{"usage"});
}

// On a screen tall enough for all of it, the window fits its height to its
// contents; the cache's usage comes in after it opened, and its last row
// must show whole without the pointer moving.
TEST_F(SettingsWindow, OnAFullHdScreenItsLastRowShowsOnceTheUsageArrives) {
    ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
    attach_store();
    // Held before the window opens, so its first layout is made without the usage figures and has
    // to grow when they come.
    store->hold();
    app->windows.settings = true;
    event_frames();
    event_frames();
    const ImGuiWindow* w = settings_window();
    ASSERT_NE(w, nullptr);
    // Checked before the release too, so a failure at the end can be put down to the arrival of
    // the figures.
    ASSERT_TRUE(shows_all(w));
    store->release();
    await_jobs();
    event_frames();  // the one the measurement's repaint brings
    EXPECT_TRUE(has(app_test::screen_text(), "Used: 3.0 MB of 5120.0 MB"));
    EXPECT_TRUE(shows_all(w)) << "the last row's bottom " << w->DC.CursorMaxPos.y << ", the window's "
                              << w->InnerRect.Max.y;
    EXPECT_FALSE(w->ScrollbarY) << "the screen has room for all of it";
}

TEST_F(SettingsWindow, ClearPreviewCacheRunsOnceAndReportsWhenDone) {
    attach_store();
    store->outcome = {3, 1};
    open_window();
    // The measurement started by opening must be over before since() empties the journal, or its
    // entry would turn up among those of the clear.
    await_jobs();
    since();
    ImGuiWindow* w = settings_window();
    ASSERT_TRUE(click(w, "Clear preview cache", 40.0f));
    EXPECT_EQ(app->chrome.status, "Clearing the preview cache…");
    await_jobs();
    EXPECT_EQ(since(), (std::vector<std::string>{"clear", "usage"}));
    // The job only leaves its outcome behind; a frame with the window open turns it into the
    // status text.
    frame();
    EXPECT_EQ(app->chrome.status, "Preview cache cleared: removed 3, failed 1");

    // An outcome that arrives while the window is closed waits for it.
    store->outcome = {5, 0};
    app->windows.settings = false;
    frame();
    // Requested directly, as the button cannot be clicked while the window is closed.
    app->preview.jobs.request_cache_clear(app->backends.preview_store);
    await_jobs();
    // Emptied so that the text of the first clear cannot pass for the outcome of the second.
    app->chrome.status.clear();
    frame();
    EXPECT_TRUE(app->chrome.status.empty());
    open_window();
    // With no failures the text leaves that part out, unlike the earlier outcome of 3 removed and
    // 1 failed.
    EXPECT_EQ(app->chrome.status, "Preview cache cleared: removed 5");
}

// Another fingerprint algorithm while the first measurement still runs: the
// clear must not be lost, or the previews of the old algorithm would stay.
TEST_F(SettingsWindow, HashChangeDuringAMeasurementStillClearsTheStore) {
    attach_store();
    store->hold();
    open_window();  // starts the measurement, which is held
    ASSERT_TRUE(app->preview.jobs.busy());
    pick("kavelon_settings_grid", "##settings_hash_algorithm", "Point sample");
    store->release();
    await_jobs();
    const auto done = since();
    // Only the clears are counted, exactly one, because the journal also holds settings writes and
    // measurements.
    EXPECT_EQ(std::count(done.begin(), done.end(), "clear"), 1);
    frame();
    EXPECT_EQ(app->chrome.status, "Preview cache cleared: removed 3");
}

TEST_F(SettingsWindow, ShortcutsButtonOpensTheShortcutsWindow) {
    open_window();
    ASSERT_TRUE(click(settings_window(), "Open the keyboard shortcuts reference", 40.0f));
    EXPECT_TRUE(app->windows.shortcuts.open);
}

}  // namespace
