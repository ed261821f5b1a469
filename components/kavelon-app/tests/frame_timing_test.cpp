/*
 * Checks the frame rate and work figures shown to the user, and the scroll statistics printed to
 * stderr. The first tests feed FrameTiming and ScrollTracker with made-up times, so every gap and
 * average is exact and no test has to sleep. The last ones run real frames of the app to show that
 * each frame is recorded and that opening the viewer ends a scroll burst. Both classes carry state
 * from one record to the next, so the order of the calls in a test matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_app/chrome/frame_timing.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "support.hpp"

namespace {

using kavelon_app::FrameTiming;
using kavelon_app::MonotonicClock;
using kavelon_app::ScrollSample;
using kavelon_app::ScrollTracker;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A fixed start far from the clock's zero, which leaves room for a time before it.
constexpr MonotonicClock::time_point T0{std::chrono::seconds(1000)};

// The labels depend on the process-wide language, so each test starts in English and hands back
// Russian.
class Timing : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

TEST_F(Timing, SteadyFramesConvergeToTheirRateAndWork) {
    FrameTiming t;
    EXPECT_FALSE(kavelon_app::frame_timing_text(t)) << "nothing before the first frame";
    auto start = T0;
    for (int i = 0; i < 200; ++i, start += microseconds(16'700)) t.record(start, milliseconds(4));
    // 1000 / 16.7 is about 59.9, which the label rounds to 60 FPS.
    EXPECT_NEAR(t.interval, 16.7f, 0.01f);
    EXPECT_NEAR(t.work, 4.0f, 1e-4f);
    const auto text = kavelon_app::frame_timing_text(t);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->label, "Frame: 4.0 ms · 60 FPS");
    EXPECT_EQ(text->hover, "Average frame 4.0 ms, peak 4.0 ms");
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Кадр: 4,0 мс · 60 FPS");
}

TEST_F(Timing, APauseDropsTheRateUntilTheNextRegularGap) {
    FrameTiming t;
    t.record(T0, milliseconds(4));
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Frame: 4.0 ms") << "no interval yet";
    t.record(T0 + milliseconds(20), milliseconds(4));
    EXPECT_FLOAT_EQ(t.interval, 20.0f) << "the first gap is taken whole";
    // The gap from 20 to 621 ms is 601 ms, more than half a second, so it counts as a pause and
    // stays out of the average.
    t.record(T0 + milliseconds(621), milliseconds(4));
    EXPECT_TRUE(t.idle);
    EXPECT_FLOAT_EQ(t.interval, 20.0f) << "a pause leaves the interval alone";
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Frame: 4.0 ms");
    // A regular 20 ms gap ends the pause, and the rate returns as 1000 / 20 = 50 FPS.
    t.record(T0 + milliseconds(641), milliseconds(4));
    EXPECT_FALSE(t.idle);
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Frame: 4.0 ms · 50 FPS");
}

TEST_F(Timing, AVanishingIntervalGivesNoRate) {
    FrameTiming t;
    t.record(T0, milliseconds(4));
    // 1000 divided by this value is beyond the range of a float, so the label must leave the rate
    // out.
    t.interval = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Frame: 4.0 ms");
}

TEST_F(Timing, ExactlyHalfASecondIsNoPause) {
    FrameTiming t;
    t.record(T0, milliseconds(4));
    // Only a gap longer than 500 ms is a pause; this one still counts and gives 1000 / 500 = 2
    // FPS.
    t.record(T0 + milliseconds(500), milliseconds(4));
    EXPECT_FALSE(t.idle);
    EXPECT_FLOAT_EQ(t.interval, 500.0f);
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->label, "Frame: 4.0 ms · 2 FPS");
}

TEST_F(Timing, APeakShowsAndDecaysByFivePercentAFrame) {
    FrameTiming t;
    auto start = T0;
    for (int i = 0; i < 5; ++i, start += milliseconds(16)) t.record(start, milliseconds(4));
    t.record(start, milliseconds(40));
    EXPECT_FLOAT_EQ(t.peak, 40.0f);
    // A new frame weighs one tenth: 4 + (40 - 4) / 10 = 7.6. The peak takes the 40 ms at once.
    EXPECT_NEAR(t.work, 7.6f, 1e-4f);
    EXPECT_EQ(kavelon_app::frame_timing_text(t)->hover, "Average frame 7.6 ms, peak 40.0 ms");
    start += milliseconds(16);
    t.record(start, milliseconds(4));
    // 40 × 0.95 = 38, and one frame later 38 × 0.95 = 36.1; a 4 ms frame is too short to raise the
    // peak.
    EXPECT_FLOAT_EQ(t.peak, 38.0f);
    start += milliseconds(16);
    t.record(start, milliseconds(4));
    EXPECT_FLOAT_EQ(t.peak, 36.1f);
    EXPECT_EQ(t.frames, 8u);
}

TEST_F(Timing, AClockThatWentBackCountsZero) {
    FrameTiming t;
    t.record(T0, milliseconds(3));
    // Both the gap and the work are negative here and count as zero, so the work average becomes 3
    // × 0.9 = 2.7.
    t.record(T0 - milliseconds(50), milliseconds(-2));
    EXPECT_FALSE(t.idle);
    EXPECT_FLOAT_EQ(t.interval, 0.0f);
    EXPECT_NEAR(t.work, 2.7f, 1e-5f);
}

TEST(ScrollBursts, FramesCloserThanThePauseFormOneBurst) {
    ScrollTracker tracker;
    testing::internal::CaptureStderr();
    // A sample holds the bands, the requested count and the time spent, in that order.
    tracker.record({3, 10, milliseconds(12)}, T0);
    tracker.record({2, 4, milliseconds(20)}, T0 + milliseconds(100));
    tracker.record({1, 0, milliseconds(4)}, T0 + milliseconds(400));  // exactly 300 ms: the same burst
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tracker.burst().frames, 3u);

    testing::internal::CaptureStderr();
    // 301 ms after the last sample, so the old burst is summed up first: (12 + 20 + 4) / 3 = 12 ms
    // on average, 3 + 2 + 1 = 6 bands, 10 + 4 + 0 = 14 requested. The new burst then starts with
    // this sample alone.
    tracker.record({5, 1, milliseconds(8)}, T0 + milliseconds(701));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Kavelon scroll] phase=summary frames=3 avg_ms=12.00 worst_ms=20.00 bands=6 requested=14\n");
    EXPECT_EQ(tracker.burst().frames, 1u);
    EXPECT_EQ(tracker.burst().bands, 5u);

    testing::internal::CaptureStderr();
    tracker.close();
    // The second call finds no open burst and prints nothing.
    tracker.close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Kavelon scroll] phase=summary frames=1 avg_ms=8.00 worst_ms=8.00 bands=5 requested=1\n")
        << "closed once";
    EXPECT_FALSE(tracker.open());
}

TEST(ScrollBursts, FrameLineHasTwoDecimals) {
    EXPECT_EQ(kavelon_app::scroll_profile::frame_line({4, 12, microseconds(12'345)}),
              "[Kavelon scroll] phase=frame bands=4 requested=12 elapsed_ms=12.35\n");
}

class FrameRecord : public app_test::AppFixture {};

// The frame's last step feeds the timing with the frame's own start.
TEST_F(FrameRecord, EveryFrameIsRecorded) {
    const auto before = MonotonicClock::now();
    for (int i = 0; i < 3; ++i) frame();
    const FrameTiming& t = app->chrome.frame_timing;
    EXPECT_EQ(t.frames, 3u);
    ASSERT_TRUE(t.last_start);
    // Taken from the real clock, so only its order relative to `before` can be checked.
    EXPECT_GE(*t.last_start, before);
    EXPECT_GT(t.work, 0.0f);
}

// The viewer hides the grid, which ends the scroll burst that led into it;
// without the viewer the burst stays open for the next frames' samples.
TEST_F(FrameRecord, OpeningTheViewerSumsUpTheOpenScrollBurst) {
    app->chrome.scroll_tracker.record({2, 6, milliseconds(10)});
    testing::internal::CaptureStderr();
    frame();
    // Searched rather than compared whole, since a frame may print other lines to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("phase=summary"), std::string::npos);
    EXPECT_TRUE(app->chrome.scroll_tracker.open());

    app->viewer.open_index = 0;
    testing::internal::CaptureStderr();
    frame();
    // A second frame with the viewer still open must not print the summary again.
    frame();
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string summary =
        "[Kavelon scroll] phase=summary frames=1 avg_ms=10.00 worst_ms=10.00 bands=2 requested=6\n";
    ASSERT_NE(printed.find(summary), std::string::npos) << printed;
    // Looks for another summary after the end of the first one.
    EXPECT_EQ(printed.find("phase=summary", printed.find(summary) + summary.size()), std::string::npos)
        << "summed up once";
    EXPECT_FALSE(app->chrome.scroll_tracker.open());
}

}  // namespace
