/*
 * Tests how usage counts travel from the session to the site: a frame adds session counters to the
 * pending totals, seals the totals into a report with an id, stores it and sends it on another
 * thread; a confirmed report is then subtracted from the totals. The site is a fake that records
 * reports and can fail or block, the settings are a fake that outlives the application, and the
 * clock moves only by hand. Each test calls start, changes counters, draws a frame to begin a send
 * and calls settle until a later frame has taken the answer.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kavelon_app/app.hpp"
#include "kavelon_app/windows/stats_report.hpp"
#include "support.hpp"
#include "windows/info_windows.hpp"

namespace {

using kavelon_app::ReportOutcome;
using kavelon_app::UsageReport;
using kavelon_settings::UsageCounters;
using Time = std::chrono::steady_clock::time_point;

// Takes every report and answers as the test says: at once by default, or
// only once `release` is called while `hold` is set.
class ReportSite final : public kavelon_app::SiteBackend {
public:
    // Release and about requests fail at once, which leaves reports as the only successful
    // traffic.
    std::expected<kavelon_app::site::Release, std::string> fetch_release(const std::vector<std::string>&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::string, std::string> fetch_about(const std::vector<std::string>&, const std::string&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<void, std::string> send_report(const std::vector<std::string>&, const UsageReport& report) override {
        std::unique_lock lock(mutex_);
        // Recorded before the wait, so a test can see a report whose answer is still held back.
        reports_.push_back(report);
        // Waiting gives up the mutex, so the test can read reports or change the answer meanwhile.
        changed_.wait(lock, [&] { return !hold || released_ > 0; });
        // One release lets one held call through.
        if (released_ > 0) --released_;
        // Read after the wait, so a change made during the hold decides the answer.
        if (fail) return std::unexpected(std::string("site down"));
        return {};
    }

    // Returns a copy, because a send thread may append while the test reads.
    std::vector<UsageReport> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void set(bool failing, bool holding) {
        {
            std::lock_guard lock(mutex_);
            fail = failing;
            hold = holding;
        }
        changed_.notify_all();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            // Releases are counted, so one given before a send starts to wait is not lost.
            ++released_;
        }
        changed_.notify_all();
    }

private:
    // Guards every field below, which the test and the send threads share; mutable so that the
    // const reports can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<UsageReport> reports_;
    bool fail = false;
    bool hold = false;
    int released_ = 0;
};

// Lets the test read the stored texts after the application object is gone.
class SharedSettings final : public kavelon_settings::SettingsBackend {
public:
    // The application owns its backend through a unique_ptr, so it gets this forwarding wrapper
    // while the fake itself is shared with the test.
    explicit SharedSettings(std::shared_ptr<app_test::FakeSettings> inner) : inner_(std::move(inner)) {}
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override { return inner_->get(key); }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        return inner_->set(key, value);
    }

private:
    std::shared_ptr<app_test::FakeSettings> inner_;
};

std::map<std::string, std::string> acknowledged(std::map<std::string, std::string> more = {}) {
    // Without this entry the welcome window opens and holds back all reports. emplace keeps a
    // value the caller already gave.
    more.emplace("welcome_acknowledged", "1");
    return more;
}

class UsageReports : public app_test::AppFixture {
protected:
    // Belongs to the fixture, not to one application object, so reports pile up across several
    // calls of start.
    std::shared_ptr<ReportSite> site = std::make_shared<ReportSite>();
    std::shared_ptr<app_test::FakeSettings> settings;
    // Moved by hand, so the 20 second send interval passes without waiting.
    Time clock{std::chrono::hours(1)};

    void TearDown() override {
        // Ends any held send before the base fixture is torn down, so that no send thread stays
        // blocked in the site.
        site->set(false, false);
        site->release();
        app_test::AppFixture::TearDown();
    }

    // A fresh application object on these stored settings, first frame drawn.
    void start(std::map<std::string, std::string> stored, std::set<std::string> failing = {}) {
        // The assignment destroys the previous application, whose last writes go to the earlier
        // settings fake, not to the new one made below.
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        settings = std::make_shared<app_test::FakeSettings>(journal, std::move(stored), std::move(failing));
        app->backends.settings.attach(std::make_unique<SharedSettings>(settings));
        app->backends.site = site;
        app->site.now = [this] { return clock; };
        // The settings, site and clock must be in place by now, since this frame may already start
        // a send.
        frame();
    }
    // Frames until the running send has been taken, or a few seconds.
    void settle() {
        // Returns at once when no send is running, so the frame that starts one must be drawn
        // before the call. Otherwise it allows at least two seconds.
        for (int i = 0; i < 2000 && app->site.report_inflight; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        ASSERT_FALSE(app->site.report_inflight) << "the send never ended";
    }
    // 3 viewed and 1 deleted of 2048 bytes, whose first report fails.
    void fail_first_report() {
        start(acknowledged());
        site->set(true, false);
        view(3);
        app->site.session_counters.photos_deleted = 1;
        app->site.session_counters.bytes_deleted = 2048;
        frame();
        settle();
    }
    std::size_t sent() const { return site->reports().size(); }
    // Needs at least one recorded report.
    UsageReport last() const { return site->reports().back(); }
    void view(std::uint64_t n) { app->site.session_counters.photos_viewed += n; }
    std::string row8() { return kavelon_app::StatsWindow::report_of(*app).rows()[7].second; }
};

TEST_F(UsageReports, ConsentOffSendsNothingAndItsTimeIsNeverReported) {
    start(acknowledged());
    app->chrome.general.send_stats = false;
    view(3);
    app->site.pending_cameras.record("Canon EOS R5");
    for (int i = 0; i < 5; ++i) frame();
    app->flush_usage_delta();
    EXPECT_EQ(sent(), 0u);
    // Counts made without consent are discarded, not kept for later, while the camera sighting
    // stays pending.
    EXPECT_EQ(app->site.pending_counters, UsageCounters{});
    EXPECT_EQ(app->site.pending_cameras.counts.at("Canon EOS R5"), 1u) << "sightings still count";
    EXPECT_EQ(row8(), "\u2014");

    // On again: only what happens from now on leaves.
    app->chrome.general.send_stats = true;
    // The pending camera is enough to make a report here, although no photo view is left to tell.
    frame();
    settle();
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(last().photos_viewed, 0u) << "the three views while it was off stay unreported";
    EXPECT_EQ(last().cameras.size(), 1u) << "what was pending before leaves";
    // Past the 20 second interval, so the next frame may send again.
    clock += std::chrono::seconds(21);
    view(1);
    frame();
    settle();
    ASSERT_EQ(sent(), 2u);
    EXPECT_EQ(last().photos_viewed, 1u);
}

TEST_F(UsageReports, AFailedReportGoesAgainUnchangedUntilConfirmed) {
    fail_first_report();
    ASSERT_EQ(sent(), 1u);
    const UsageReport first = last();
    ASSERT_TRUE(first.report_id);
    EXPECT_EQ(first.report_id->size(), 32u);
    EXPECT_EQ(first.installation_id, settings->value("installation_id"));
    EXPECT_EQ((std::tuple{first.photos_deleted, first.bytes_deleted, first.photos_viewed}), (std::tuple{1u, 2048u, 3u}));
    EXPECT_EQ(app->site.report_outcome, ReportOutcome::Failed);
    // The row adds up all counters: 1 deleted, 2048 bytes and 3 viewed make 2052.
    EXPECT_EQ(row8(), "Delivery failed: 2,052");
    // The stored form is the id, then photos deleted, bytes deleted, photos viewed and photos
    // exported, then the cameras.
    EXPECT_EQ(settings->value("pending_report"), "[\"" + *first.report_id + "\",[1,2048,3,0],[]]")
        << "stored before it left";

    view(5);
    clock += std::chrono::seconds(19);
    frame();
    EXPECT_EQ(sent(), 1u) << "not before the interval";
    const auto delays = ui.recording_repainter().delays();
    // 19 of the 20 seconds have passed, so a wake-up in 1 second must be among the requested
    // repaints.
    EXPECT_NE(std::find_if(delays.begin(), delays.end(), [](double d) { return std::abs(d - 1.0) < 1e-6; }), delays.end())
        << "an idle window wakes for the next try";
    // 2052 sealed plus the 5 new views; the row covers the growth that the sealed report does not
    // carry.
    EXPECT_EQ(row8(), "Delivery failed: 2,057");
    clock += std::chrono::seconds(1);
    frame();
    settle();
    ASSERT_EQ(sent(), 2u);
    // The retry still says 3 views although the totals now hold 8; changed numbers under the same
    // id would make the later subtraction wrong.
    EXPECT_EQ(last(), first) << "same id and numbers although more frames were viewed";

    // The deletion batch's flush does not wait for the interval.
    site->set(false, false);
    app->flush_usage_delta();
    settle();
    ASSERT_EQ(sent(), 3u);
    EXPECT_EQ(last(), first);
    EXPECT_EQ(app->site.report_outcome, ReportOutcome::Sent);
    // Totals of 1, 2048, 8, 0 less the confirmed 1, 2048, 3, 0 leave 0, 0, 5, 0.
    EXPECT_EQ(app->site.pending_counters, (UsageCounters{0, 0, 5, 0})) << "exactly the growth after sealing";
    EXPECT_FALSE(app->site.sealed_report);
    EXPECT_EQ(settings->value("pending_report"), "");
    EXPECT_EQ(settings->value("pending_stats"), "0,0,5,0");
    EXPECT_EQ(row8(), "Waiting to send: 5");

    // Exactly 20 seconds are enough, and the remaining 5 views leave under a new id.
    clock += std::chrono::seconds(20);
    frame();
    settle();
    ASSERT_EQ(sent(), 4u);
    EXPECT_NE(last().report_id, first.report_id);
    EXPECT_EQ(last().photos_viewed, 5u);
    EXPECT_EQ(row8(), "Sent");
    view(1);
    frame();
    EXPECT_EQ(row8(), "Waiting to send: 1");
    i18n::set_current_lang(i18n::Lang::Ru);
    // The text follows the language at the moment of the call; no new frame is needed.
    EXPECT_EQ(row8(), "Ожидает отправки: 1");
}

TEST_F(UsageReports, RowEightInRussianGroupsWithANoBreakSpace) {
    fail_first_report();
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(row8(), "Не удалось отправить: 2\u00a0052");
}

TEST_F(UsageReports, AConfirmationAboveTheTotalsLeavesZero) {
    // The stored report claims more than the totals hold: 5 against 1 for each counter, and 9
    // sightings of X against 2. Each line of the stored cameras is a count, a tab and a name.
    start(acknowledged({{"pending_stats", "1,1,1,1"}, {"pending_report", R"(["abc",[5,5,5,5],[["X",9]]])"},
                        {"pending_cameras", "2\tX\n1\tY\n"}}));
    frame();
    settle();
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(last().report_id, "abc") << "the stored report goes with its id";
    // The subtraction stops at zero instead of wrapping around: 1 less 5 gives 0. X, 2 less 9,
    // drops out of the map, and Y keeps its 1 because the report did not name it.
    EXPECT_EQ(app->site.pending_counters, UsageCounters{});
    EXPECT_EQ(app->site.pending_cameras.counts, (decltype(app->site.pending_cameras.counts){{"Y", 1}}));
    EXPECT_EQ(settings->value("pending_cameras"), "1\tY\n");
}

TEST_F(UsageReports, WithoutTheExifConsentNoCamerasLeave) {
    start(acknowledged());
    app->chrome.general.send_exif = false;
    app->site.pending_cameras.record("Canon EOS R5");
    for (int i = 0; i < 3; ++i) frame();
    app->flush_usage_delta();
    EXPECT_EQ(sent(), 0u) << "cameras alone do not make a report";

    view(2);
    frame();
    settle();
    ASSERT_EQ(sent(), 1u);
    EXPECT_FALSE(last().exif_allowed);
    EXPECT_TRUE(last().cameras.empty());
    // The encoded text leaves the field out altogether, not merely empty.
    EXPECT_EQ(kavelon_site_client::encode_stats(last()).find("cameras"), std::string::npos);
    EXPECT_EQ(app->site.pending_cameras.counts.size(), 1u) << "kept, unsent";
}

TEST_F(UsageReports, WithdrawingTheExifConsentEmptiesTheSealedReport) {
    start(acknowledged());
    // A failing site keeps the report sealed, so there is still one to change when the consent is
    // withdrawn.
    site->set(true, false);
    view(1);
    app->site.pending_cameras.record("Canon EOS R5");
    frame();
    settle();
    ASSERT_EQ(last().cameras.size(), 1u);
    kavelon_settings::AppSettings edited = app->chrome.general;
    edited.send_exif = false;
    app->apply_settings_change(edited);
    // The sealed report keeps its id and its one view and loses only the cameras; the pending
    // sightings are cleared as well.
    EXPECT_EQ(settings->value("pending_report"), "[\"" + *last().report_id + "\",[0,0,1,0],[]]");
    EXPECT_EQ(settings->value("pending_cameras"), "");
    edited.send_exif = true;
    app->apply_settings_change(edited);
    // The site still fails and the report is still sealed, so this is a retry, and it shows what
    // the stripped report carries after consent is given again.
    clock += std::chrono::seconds(20);
    frame();
    settle();
    EXPECT_TRUE(last().cameras.empty()) << "the identities never come back";
}

TEST_F(UsageReports, TheNextRunResendsTheStoredReport) {
    start(acknowledged());
    site->set(true, false);
    view(4);
    frame();
    settle();
    const UsageReport first = last();
    std::map<std::string, std::string> stored;
    // Carries the stored texts over to the next start as a restart would; a key without a value is
    // skipped.
    for (const char* key : {"installation_id", "pending_stats", "pending_cameras", "pending_report"}) {
        if (auto v = settings->value(key)) stored[key] = *v;
    }
    // Dropping the first object flushed, which may have started a send too.
    start(acknowledged(stored));
    site->set(false, false);
    frame();
    settle();
    // The number of attempts is left open because the old object may add one; what counts is that
    // each carries the same id and numbers.
    for (const UsageReport& report : site->reports()) EXPECT_EQ(report, first);
    EXPECT_EQ(app->site.report_outcome, ReportOutcome::Sent);
    EXPECT_FALSE(app->site.sealed_report);
}

TEST_F(UsageReports, AnUnreadableStoredReportIsDroppedAndTheTotalsSealedAfresh) {
    start(acknowledged({{"pending_stats", "0,0,7,0"}, {"pending_report", "[not json"}}));
    frame();
    settle();
    ASSERT_EQ(sent(), 1u);
    // The 7 stored views survive the unreadable report and go out in a new one.
    EXPECT_EQ(last().photos_viewed, 7u);
    EXPECT_EQ(app->site.pending_counters, UsageCounters{});
}

TEST_F(UsageReports, FailedWritesAreIgnoredAndWrittenAgain) {
    // Writes to these two keys fail, yet the journal still notes each attempt, and that is what
    // gets counted below.
    start(acknowledged(), {"pending_stats", "pending_report"});
    site->set(true, false);
    view(2);
    frame();
    settle();
    ASSERT_EQ(sent(), 1u) << "a report that could not be stored still leaves";
    const auto attempts = [&] {
        // Held in a local so that begin and end belong to the same list.
        const auto entries = journal->entries();
        return std::count(entries.begin(), entries.end(), "settings.set pending_stats");
    };
    const auto before = attempts();
    clock += std::chrono::seconds(20);
    frame();
    settle();
    EXPECT_GT(attempts(), before);
    // The retry keeps its id although it was never stored, so the sealed report also lives in
    // memory.
    EXPECT_EQ(last().report_id, site->reports().front().report_id);
}

TEST_F(UsageReports, ShutDownStoresThePendingState) {
    start(acknowledged());
    site->set(false, true);  // the shut-down send never answers in time
    view(6);
    app->site.session_counters.photos_exported = 2;
    // No frame has run since the counters changed, so shutting down must itself add them to the
    // totals. It also returns although the site has not answered.
    app.reset();
    EXPECT_EQ(settings->value("pending_stats"), "0,0,6,2");
    ASSERT_TRUE(settings->value("pending_report"));
    EXPECT_NE(settings->value("pending_report"), "") << "sealed and stored before it left";
    // Lets the send that is still held in the site finish.
    site->release();
}

TEST_F(UsageReports, NothingLeavesWhileTheWelcomeWindowIsOpen) {
    // Nothing is stored, so the welcome has not been acknowledged and its window opens.
    start({});
    ASSERT_TRUE(app->windows.welcome);
    view(2);
    for (int i = 0; i < 3; ++i) frame();
    app->flush_usage_delta();
    EXPECT_EQ(sent(), 0u);
    // Unlike counts made with the consent off, these are kept and leave once the window is closed.
    EXPECT_EQ(app->site.pending_counters.photos_viewed, 2u) << "counting goes on";

    app->windows.welcome = false;  // Continue or the close
    frame();
    settle();
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(last().photos_viewed, 2u);
}

TEST_F(UsageReports, OneSendAtATime) {
    start(acknowledged());
    site->set(false, true);
    view(1);
    frame();
    ASSERT_TRUE(app->site.report_inflight);
    view(1);
    clock += std::chrono::seconds(40);
    // Neither the 40 seconds that have passed nor the flush may start a second send while the
    // first is unanswered.
    app->flush_usage_delta();
    for (int i = 0; i < 3; ++i) frame();
    // The send thread may not have reached the site yet, so this waits for the recording without
    // drawing frames.
    for (int i = 0; i < 2000 && sent() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sent(), 1u);
    // The view in the unanswered report stays in the totals until it is confirmed, so both views
    // are pending.
    EXPECT_EQ(app->site.pending_counters.photos_viewed, 2u);
    site->set(false, false);
    // settle would run on until the second send has ended too; this loop stops at the frame that
    // takes the first answer, where the totals are 2 less 1.
    for (int i = 0; i < 2000 && app->site.report_outcome != ReportOutcome::Sent; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    // The frame that took the answer starts the next report at once: the
    // interval had passed during the first.
    EXPECT_EQ(app->site.pending_counters.photos_viewed, 1u);
    settle();
    ASSERT_EQ(sent(), 2u);
    EXPECT_EQ(last().photos_viewed, 1u);
}

}  // namespace
