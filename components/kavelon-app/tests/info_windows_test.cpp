/*
 * Drives the application's information windows through a UI probe, then checks the plain functions
 * behind them: changelog parsing, the statistics report, the logo's corner radius, version parsing
 * and the choice of a download link. The window tests set a switch in app->windows, run a frame,
 * and then find the window, click in it or read the drawn text. Results are read back from the
 * application state, from the ui object's record of opened links and copied texts, or from a fake
 * settings store. A switch has no visible window until a frame has run, so a lookup must follow a
 * frame.
 */
#include "kavelon_app/windows/changelog.hpp"
#include "kavelon_app/windows/stats_report.hpp"
#include "ui_probe.hpp"
#include "windows/brand.hpp"
#include "windows/info_windows.hpp"

namespace {

using kavelon_app::Changelog;
using kavelon_app::StatsDelivery;
using kavelon_app::StatsReport;

class InfoWindows : public app_test::UiProbe {
protected:
    // Runs a frame before the lookup, so a switch set on the line before has already taken effect.
    // A null result means that the window is not shown; call window_with_id directly where an
    // extra frame is not wanted.
    ImGuiWindow* window(const char* id) {
        frame();
        return window_with_id(id);
    }
};

// Each window by its switch: its id, its title in the current language,
// its kind.
TEST_F(InfoWindows, EachSwitchShowsItsWindowUnderItsIdAndTitle) {
    struct Case {
        // A pointer to member lets one loop flip a different switch per row through
        // app->windows.*c.flag.
        bool kavelon_app::WindowsArea::*flag;
        const char* id;
        const char* english;
        bool resizable;
    };
    const Case cases[] = {
        {&kavelon_app::WindowsArea::about, "kavelon_about_window", "About", false},
        {&kavelon_app::WindowsArea::changelog, "kavelon_changelog_window", "What's new", false},
        {&kavelon_app::WindowsArea::license, "kavelon_license_window", "License", true},
        {&kavelon_app::WindowsArea::golden_help, "kavelon_golden_help_window", "How “Golden ratio” works", false},
        {&kavelon_app::WindowsArea::stats, "kavelon_stats_window", "Statistics", false},
        {&kavelon_app::WindowsArea::settings, "kavelon_settings_window", "Settings", false},
        {&kavelon_app::WindowsArea::welcome, "kavelon_welcome_window", "Welcome to Kavelon", false},
    };
    for (const Case& c : cases) {
        app->windows.*c.flag = true;
        ImGuiWindow* w = window(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        // ImGui derives the window's identity from the part from ### on, so the title before it
        // can be translated while the window stays the same one. The first row gives
        // "About###kavelon_about_window".
        EXPECT_EQ(std::string(w->Name), std::string(c.english) + "###" + c.id);
        EXPECT_TRUE(w->HasCloseButton) << c.id;
        // The flag forbids resizing, so its absence is what has to match c.resizable; the licence
        // is the one row that expects it absent.
        EXPECT_EQ((w->Flags & ImGuiWindowFlags_NoResize) == 0, c.resizable) << c.id;
        // Switching off and running a frame keeps the windows from piling up across the rows.
        // ImGui keeps its record of a closed window, so the null below also shows that the lookup
        // counts shown windows, not old records.
        app->windows.*c.flag = false;
        frame();
        EXPECT_EQ(window_with_id(c.id), nullptr) << c.id;
    }
}

TEST_F(InfoWindows, LicenseAndStatisticsFromAboutLeaveAboutOpenAndOutliveIt) {
    app->windows.about = true;
    ASSERT_TRUE(click(window("kavelon_about_window"), "License", 8.0f));
    EXPECT_TRUE(app->windows.license);
    EXPECT_TRUE(app->windows.about);
    app->windows.license = false;  // it lies over About's buttons
    ASSERT_TRUE(click(window("kavelon_about_window"), "Statistics…", 8.0f));
    EXPECT_TRUE(app->windows.stats);
    // The licence is switched on after statistics, yet statistics closes first below: the closing
    // order does not follow the order in which the windows were switched on.
    app->windows.license = true;
    // The close key takes statistics, then the licence, then About.
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.stats);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.license);
    EXPECT_TRUE(app->windows.about);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.about);
    // The licence now stands with About already off, so the frame proves that it is drawn on its
    // own switch and not as a part of About.
    app->windows.license = true;
    frame();
    EXPECT_NE(window_with_id("kavelon_license_window"), nullptr) << "closing About leaves the licence";
}

TEST_F(InfoWindows, AboutGetsTheFocusOnceWhenAsked) {
    // Another window is up first, so the focus has somewhere else to be before About asks for it.
    app->windows.changelog = true;
    frame();
    app->windows.about = true;
    // A one-shot request: the frame that gives About the focus also clears it. Were it left set,
    // later frames could pull the focus back from whatever the user turned to.
    app->windows.about_focus = true;
    frame();
    ASSERT_NE(GImGui->NavWindow, nullptr);
    // NavWindow is ImGui's focused window. Its name begins with the translated title, so the
    // comparison takes the id at the end.
    EXPECT_TRUE(std::string_view(GImGui->NavWindow->Name).ends_with("###kavelon_about_window"));
    EXPECT_FALSE(app->windows.about_focus);
}

TEST_F(InfoWindows, AboutShowsAReleaseWithItsDownloadOnlyOverHttps) {
    app->windows.about = true;
    // The release carries a single link and no platform assets, so the button has just one place
    // to lead to.
    app->site.update_checker.take_release({"1.600.0", {}, "https://example.org/notes", {}}, kavelon_app::PROGRAM_VERSION);
    frame();
    std::string shown = drawn();
    EXPECT_TRUE(has(shown, "A new version is available: 1.600.0"));
    ASSERT_TRUE(click(window("kavelon_about_window"), "Download", 8.0f));
    ASSERT_EQ(ui.opened_urls().size(), 1u);
    EXPECT_EQ(ui.opened_urls()[0].url, "https://example.org/notes");

    // A link that is not https gets the version line without a button.
    app->site.update_checker.take_release({"1.601.0", {}, "http://example.org/notes", {}}, kavelon_app::PROGRAM_VERSION);
    // No frame() is called after the new release is taken, so drawn() itself has to draw afresh
    // for 1.601.0 to appear here.
    shown = drawn();
    EXPECT_TRUE(has(shown, "A new version is available: 1.601.0"));
    EXPECT_FALSE(has(shown, "Download"));
    // The count is still the one from the click on 1.600.0: showing a release opens nothing by
    // itself.
    EXPECT_EQ(ui.opened_urls().size(), 1u);

    app->site.update_checker.take_release({"1.602.0", {}, {}, {}}, kavelon_app::PROGRAM_VERSION);
    shown = drawn();
    EXPECT_TRUE(has(shown, "A new version is available: 1.602.0"));
    EXPECT_FALSE(has(shown, "Download")) << "no link, no button";
}

TEST_F(InfoWindows, WelcomeStoresChangedConsentsAndItsAcknowledgementWhenClosed) {
    auto fake = std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{});
    // attach takes over the ownership, so a plain pointer is kept for looking into the store. It
    // is valid for as long as the application holds the fake.
    app_test::FakeSettings* settings = fake.get();
    app->backends.settings.attach(std::move(fake));
    frame();  // the first frame finds no acknowledgement
    ASSERT_TRUE(app->windows.welcome);
    ImGuiWindow* w = window("kavelon_welcome_window");
    ASSERT_TRUE(click(w, "Send anonymous statistics", 8.0f));
    EXPECT_FALSE(app->chrome.general.send_stats);
    // The changed consent is in the store right after the click, with the window still open. The
    // acknowledgement is a separate key and is still missing at this point; it comes with the
    // closing below.
    ASSERT_TRUE(settings->value("app_settings"));
    const auto stored = kavelon_settings::AppSettings::decode(*settings->value("app_settings"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->send_stats);
    // Turning one consent off must leave the other as it was, both being encoded in the same
    // stored value.
    EXPECT_TRUE(stored->send_exif);
    EXPECT_FALSE(settings->value("welcome_acknowledged"));
    // The title bar's close button acknowledges it like Continue.
    const ImGuiID close = w->GetID("#CLOSE");
    const auto at = find_id(w, close, 4.0f, 2.0f);
    ASSERT_TRUE(at);
    click_at(*at);
    EXPECT_FALSE(app->windows.welcome);
    EXPECT_EQ(settings->value("welcome_acknowledged"), "1");
}

TEST_F(InfoWindows, StatisticsCopyPutsTheReportOnTheClipboard) {
    app->windows.stats = true;
    app->site.session_counters.photos_viewed = 3;
    ASSERT_TRUE(click(window("kavelon_stats_window"), "Copy all", 8.0f));
    ASSERT_EQ(ui.copied_texts().size(), 1u);
    const std::string& copied = ui.copied_texts()[0];
    // The version stands twice on purpose: in the heading line and again in the first row.
    EXPECT_TRUE(copied.starts_with("Kavelon 1.507.0\nVersion: 1.507.0\n"));
    EXPECT_NE(copied.find("Frames viewed: 3\n"), std::string::npos);
    // No camera was counted in this session, so the text stops after the last row, without a
    // heading for cameras. A path that is not known is written as a dash.
    EXPECT_TRUE(copied.ends_with("Preview cache directory: \u2014\n"));
    EXPECT_EQ(app->chrome.status, "Statistics copied to the clipboard.");
}

TEST_F(InfoWindows, LicenseCopyTakesTheWholeText) {
    app->windows.license = true;
    ASSERT_TRUE(click(window("kavelon_license_window"), "Copy all", 8.0f));
    ASSERT_EQ(ui.copied_texts().size(), 1u);
    // The list in the window scrolls, so the copy is compared with the full text and not with the
    // lines in view.
    EXPECT_EQ(ui.copied_texts()[0], kavelon_app::LicenseWindow::text());
    EXPECT_TRUE(ui.copied_texts()[0].ends_with("\n"));
    EXPECT_EQ(app->chrome.status, "License copied to the clipboard.");
}

// Builds a log of n versions, newest first, with one item in each: versions(2) parses "## 1.2.0",
// "- only in 2 end", "## 1.1.0", "- only in 1 end". The closing word "end" matters to searches:
// without it "only in 1" would also be found inside "only in 10" and "only in 11".
Changelog versions(int n) {
    std::string text;
    for (int i = n; i >= 1; --i) text += "## 1." + std::to_string(i) + ".0\n- only in " + std::to_string(i) + " end\n";
    return kavelon_app::changelog::parse(text);
}

TEST_F(InfoWindows, WhatsNewShowsTenVersionsUntilTheFullHistoryIsAsked) {
    app->open_changelog();
    // The list scrolls inside the window: its end is brought into view.
    auto to_the_end = [&] {
        // SetScrollY takes effect when the window next begins, and ScrollMax stems from the last
        // layout. A list that has just changed length therefore needs a few rounds to reach its
        // end, and the frame after the loop applies the last request.
        for (int settle = 0; settle < 3; ++settle) {
            frame();
            for (ImGuiWindow* w : GImGui->Windows) {
                // ImGui builds a child window's name from its parent's name, a slash, the child's
                // own name and an id, so the list is found by a part of the name.
                if (std::string_view(w->Name).find("/kavelon_changelog_list") != std::string_view::npos) {
                    ImGui::SetScrollY(w, w->ScrollMax.y);
                }
            }
        }
        frame();
    };
    // Steps across the limit. With 9 and 10 versions everything is listed and there is no button.
    // With 11, versions 11 down to 2 are listed, so "only in 2 end" is drawn while "only in 1 end"
    // waits for the full history.
    for (const int n : {9, 10, 11}) {
        app->windows.user_changelog = versions(n);
        to_the_end();
        const std::string shown = drawn();
        EXPECT_EQ(has(shown, "Full history"), n > 10) << n;
        EXPECT_EQ(has(shown, "only in 1 end"), n <= 10) << n;
        EXPECT_EQ(has(shown, "only in 2 end"), true) << n;
    }
    ImGuiWindow* w = window_with_id("kavelon_changelog_window");
    ASSERT_NE(w, nullptr);
    bool clicked = false;
    for (ImGuiWindow* child : GImGui->Windows) {
        if (std::string_view(child->Name).find("/kavelon_changelog_list") != std::string_view::npos) {
            // The button lies inside the scrolling list, so the click goes to the child window and
            // not to the outer one.
            clicked = click(child, "Full history", 8.0f);
        }
    }
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(app->windows.changelog_full_history);
    to_the_end();
    EXPECT_TRUE(has(drawn(), "only in 1 end"));
    // Opening again while the window is still up also goes back to the short list.
    app->open_changelog();
    EXPECT_FALSE(app->windows.changelog_full_history) << "each opening starts anew";
}

TEST_F(InfoWindows, TechnicalDetailsAreParsedOnlyWhenChosen) {
    app->open_changelog();
    frame();
    // The technical log is an optional that stays without a value while the user notes are shown,
    // which spares the parsing until somebody asks for it.
    EXPECT_FALSE(app->windows.technical_changelog);
    ASSERT_TRUE(click(window("kavelon_changelog_window"), "Technical details", 8.0f));
    EXPECT_TRUE(app->windows.changelog_technical);
    frame();
    ASSERT_TRUE(app->windows.technical_changelog);
    EXPECT_TRUE(has(drawn(), "Plan: "));
    // This is a log that is present but has no versions, unlike an optional without a value. The
    // window answers it with a message instead of an empty list.
    app->windows.user_changelog = Changelog{};
    app->windows.changelog_technical = false;
    EXPECT_TRUE(has(drawn(), "The changelog is unavailable in this build"));
}

TEST_F(InfoWindows, WhatsNewShowsTheNotesOfTheInterfaceLanguage) {
    app->open_changelog();
    frame();
    EXPECT_TRUE(has(drawn(), "A floating bar on top"));
    app->windows.changelog_technical = true;
    EXPECT_TRUE(has(drawn(), "Plan: application framework"));

    // Both parsed logs are kept between frames, so a change of language has to replace them. The
    // technical log is checked first because it is the one on view; the user notes follow once the
    // switch is back.
    app->chrome.language = i18n::Lang::Ru;
    frame();
    ASSERT_TRUE(app->windows.technical_changelog);
    EXPECT_EQ(app->windows.technical_changelog->front().plan, "каркас приложения, меню, настройки");
    app->windows.changelog_technical = false;
    frame();
    ASSERT_TRUE(app->windows.user_changelog);
    EXPECT_TRUE(app->windows.user_changelog->front().sections.front().items.front().starts_with("Плавающая панель"));
}

TEST(Changelog, ReadsItsDialect) {
    const Changelog log = kavelon_app::changelog::parse(
        "intro before any version\n"
        "- dropped item\n"
        "## 1.2.3 - 2026-01-01\r\n"
        "- before a heading\n"
        "### **Gallery** `fast`\n"
        "- item **bold** and `code`\n"
        "  - a sub-item\n"
        "  plain continuation\n"
        "#### four signs continue\n"
        "\n"
        "  ignored after a blank line\n"
        "План: **A1**, A2\n"
        "План: B1\n"
        "## 1.2.3-rc\n"
        "- last");
    // Lines before the first "## " heading belong to no version and are dropped, items included.
    ASSERT_EQ(log.size(), 2u);
    // Version and date part at the hyphen with spaces around it, so "1.2.3 - 2026-01-01" is split,
    // while "1.2.3-rc" further down stays whole with an empty date. The carriage return must not
    // end up in the date.
    EXPECT_EQ(log[0].version, "1.2.3");
    EXPECT_EQ(log[0].date, "2026-01-01");
    ASSERT_EQ(log[0].sections.size(), 2u);
    // An item that comes before any "### " heading is kept in a section with an empty heading.
    EXPECT_EQ(log[0].sections[0].heading, "");
    EXPECT_EQ(log[0].sections[0].items, std::vector<std::string>{"before a heading"});
    EXPECT_EQ(log[0].sections[1].heading, "Gallery fast");
    // A sub-item starts a new line with an en dash inside the same item, and an indented plain
    // line is joined with a space. Four signs make no heading here, so that line is joined too. A
    // blank line ends the item, which is why the indented line after it is lost.
    EXPECT_EQ(log[0].sections[1].items,
              std::vector<std::string>{"item bold and code\n\u2013 a sub-item plain continuation #### four signs continue"});
    // Of two plan lines in one version the later one stands: "B1" replaces "A1, A2".
    EXPECT_EQ(log[0].plan, "B1");
    EXPECT_EQ(log[1].version, "1.2.3-rc");
    EXPECT_EQ(log[1].date, "");
    ASSERT_EQ(log[1].sections.size(), 1u);
    EXPECT_EQ(log[1].sections[0].items, std::vector<std::string>{"last"});
}

TEST(Changelog, BuiltInTextsHaveVersions) {
    for (const i18n::Lang lang : {i18n::Lang::Ru, i18n::Lang::En}) {
        for (const std::string_view text :
             {kavelon_app::changelog::user_text(lang), kavelon_app::changelog::technical_text(lang)}) {
            const Changelog log = kavelon_app::changelog::parse(text);
            ASSERT_FALSE(log.empty());
            // Raising PROGRAM_VERSION fails here until the user and technical texts in both
            // languages begin with an entry for it.
            EXPECT_EQ(log.front().version, kavelon_app::PROGRAM_VERSION);
            EXPECT_FALSE(log.front().sections.empty());
        }
    }
}

// Both notes tell the same versions in the same shape, so neither language
// misses a change.
TEST(Changelog, BothLanguagesHoldTheSameEntries) {
    using kavelon_app::changelog::parse;
    // Reduces a log to what translations must share: version, date, whether there is a plan, and
    // the number of items per section. versions(1) would give "1.1.0 " with {1}. Wording and
    // headings are left out because they differ between languages.
    const auto shape = [](const Changelog& log) {
        std::vector<std::pair<std::string, std::vector<std::size_t>>> out;
        for (const auto& entry : log) {
            std::vector<std::size_t> items;
            for (const auto& section : entry.sections) items.push_back(section.items.size());
            out.emplace_back(entry.version + " " + entry.date + (entry.plan ? " plan" : ""), std::move(items));
        }
        return out;
    };
    using kavelon_app::changelog::technical_text;
    using kavelon_app::changelog::user_text;
    EXPECT_EQ(shape(parse(user_text(i18n::Lang::En))), shape(parse(user_text(i18n::Lang::Ru))));
    EXPECT_EQ(shape(parse(technical_text(i18n::Lang::En))), shape(parse(technical_text(i18n::Lang::Ru))));
}

TEST(StatsReport, DeliveryRowByStateAndBacklog) {
    struct Case {
        StatsDelivery delivery;
        std::uint64_t pending;
        const char* row;
    };
    // Off wins over any backlog, so 7 waiting still gives a dash. A successful delivery reads
    // "Sent" only when nothing waits, and a failed one is reported only when something does. The
    // last row shows the ceiling: a count beyond the signed 64-bit range is displayed as that
    // range's maximum.
    const Case cases[] = {
        {StatsDelivery::Off, 7, "\u2014"},
        {StatsDelivery::Sent, 0, "Sent"},
        {StatsDelivery::Sent, 1, "Waiting to send: 1"},
        {StatsDelivery::NoAttempt, 0, "\u2014"},
        {StatsDelivery::NoAttempt, 12, "Waiting to send: 12"},
        {StatsDelivery::Failed, 2052, "Delivery failed: 2,052"},
        {StatsDelivery::Failed, 0, "\u2014"},
        {StatsDelivery::Sent, std::numeric_limits<std::uint64_t>::max(), "Waiting to send: 9,223,372,036,854,775,807"},
    };
    // The row labels follow the current language, and no fixture sets it for this test.
    i18n::set_current_lang(i18n::Lang::En);
    for (const Case& c : cases) {
        StatsReport report;
        report.delivery = c.delivery;
        report.pending = c.pending;
        const auto rows = report.rows();
        ASSERT_EQ(rows.size(), 11u);
        // The row is taken by position, so adding or moving a row above it means changing this
        // index as well as the count of eleven.
        EXPECT_EQ(rows[7].first, "Statistics delivery");
        EXPECT_EQ(rows[7].second, c.row) << c.pending;
    }
}

TEST(StatsReport, TextListsRowsThenTheSessionsCameras) {
    i18n::set_current_lang(i18n::Lang::En);
    StatsReport report;
    report.version = "1.507.0";
    // Unlike the delivery row, this count is written without a thousands separator.
    report.gallery_frames = 1234;
    report.database_path = "/data/cache.db";
    report.cameras = {{"Sony ILCE-7M3", 12}, {"Canon EOS R5", 3}};
    // Fields left unset appear as 0 or as a dash, so the number of rows stays the same. The
    // cameras follow in the order in which the report holds them.
    EXPECT_EQ(report.as_text(),
              "Kavelon 1.507.0\n"
              "Version: 1.507.0\n"
              "Frames in the gallery: 1234\n"
              "Frames viewed: 0\n"
              "Comparisons: 0\n"
              "Marked for deletion: 0\n"
              "Deleted this session: 0\n"
              "Tags: 0\n"
              "Statistics delivery: \u2014\n"
              "Database: /data/cache.db\n"
              "Preview cache index: \u2014\n"
              "Preview cache directory: \u2014\n"
              "Cameras (this session)\n"
              "  Sony ILCE-7M3: 12\n"
              "  Canon EOS R5: 3\n");
}

TEST(StatsReport, BacklogSumsCountersAndCamerasSaturating) {
    kavelon_settings::CameraCounts cameras;
    cameras.counts = {{"A", 5}, {"B", 1}};
    // The counters give 1 + 2048 + 3 + 0 = 2052 and the cameras add 5 + 1, which makes 2058.
    EXPECT_EQ(kavelon_app::pending_total({1, 2048, 3, 0}, cameras), 2058u);
    // Plain unsigned addition would wrap round to 6 here and hide a huge backlog; the sum stops at
    // the maximum instead.
    cameras.counts["C"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(kavelon_app::pending_total({1, 0, 0, 0}, cameras), std::numeric_limits<std::uint64_t>::max());
    cameras.counts = {{"a", 2}, {"b", 9}, {"c", 2}, {"d", 1}};
    const auto top = cameras.top(3);
    // The order is by count, largest first, and equal counts go by name: a comes before c. The
    // fourth, d, falls outside the three asked for.
    EXPECT_EQ(top, (std::vector<kavelon_settings::CameraCount>{{"b", 9}, {"a", 2}, {"c", 2}}));
}

TEST(StatsWindowReport, ReadsTheApplication) {
    i18n::set_current_lang(i18n::Lang::En);
    kavelon_app::KavelonApp app(app_test::environment({}));
    app.chrome.general.send_stats = false;
    app.site.report_outcome = kavelon_app::ReportOutcome::Sent;
    app.catalogue.marks.panel().queue.mark(kavelon_domain::PhotoId("local:x/1.jpg"));
    // The values differ from one another, so a mix-up of fields would show: the first is read back
    // as deletions and the third as frames viewed.
    app.site.session_counters = {2, 100, 5, 0};
    app.site.pending_counters = {1, 2, 3, 4};
    StatsReport r = kavelon_app::StatsWindow::report_of(app);
    // The last report did go out, but the switched-off consent takes precedence over that outcome.
    EXPECT_EQ(r.delivery, StatsDelivery::Off);
    EXPECT_EQ(r.marked_for_deletion, 1u);
    EXPECT_EQ(r.frames_viewed, 5u);
    EXPECT_EQ(r.deleted_this_session, 2u);
    // The backlog comes from the pending counters, 1 + 2 + 3 + 4, and not from the session's.
    EXPECT_EQ(r.pending, 10u);
    EXPECT_FALSE(r.database_path);
    app.chrome.general.send_stats = true;
    // The delivery state tells only how the last attempt ended. Ten are still pending, so the row
    // built from it would read "Waiting to send: 10".
    EXPECT_EQ(kavelon_app::StatsWindow::report_of(app).delivery, StatsDelivery::Sent);
}

TEST(BrandLogo, CornersRoundToWholePoints) {
    EXPECT_FLOAT_EQ(kavelon_app::logo_corner_radius(112.0f), 25.0f);
    EXPECT_FLOAT_EQ(kavelon_app::logo_corner_radius(120.0f), 26.0f);
    EXPECT_FLOAT_EQ(kavelon_app::logo_corner_radius(22.0f), 5.0f);
    EXPECT_FLOAT_EQ(kavelon_app::logo_corner_radius(0.0f), 0.0f);
    // The radius has a ceiling of 255; in proportion to the sizes above it would come to about
    // eleven hundred.
    EXPECT_FLOAT_EQ(kavelon_app::logo_corner_radius(5000.0f), 255.0f);
}

TEST(ReleaseVersion, ReadsMajorMinorPatch) {
    using kavelon_app::site::parse_version;
    using V = kavelon_app::site::Version;
    EXPECT_EQ(parse_version("1.507.0"), (V{1, 507, 0}));
    // Surrounding spaces and a leading v are dropped, and parts that are not given count as zero.
    EXPECT_EQ(parse_version("  v1.508 "), (V{1, 508, 0}));
    EXPECT_EQ(parse_version("2"), (V{2, 0, 0}));
    // A fourth part is ignored, and so is whatever follows a hyphen or a plus after the numbers.
    EXPECT_EQ(parse_version("1.2.3.4"), (V{1, 2, 3}));
    EXPECT_EQ(parse_version("1.2.3-rc1"), (V{1, 2, 3}));
    EXPECT_EQ(parse_version("1.2.3+build"), (V{1, 2, 3}));
    // A part that is empty or not a number refuses the whole string instead of counting as zero.
    // The long number is 2 to the power of 64, one more than an unsigned 64-bit value can hold.
    for (const char* bad : {"1.x", "1..2", "", "1.", "v", "18446744073709551616.0.0", "-1.0"}) {
        EXPECT_EQ(parse_version(bad), std::nullopt) << bad;
    }
}

TEST(ReleaseDownload, PlatformAssetThenLinksInOrder) {
    using kavelon_app::site::Release;
    Release r{"2.0.0", "https://e/notes", "https://e/all",
              {{"windows-x86_64", "w", "https://e/w", 1, ""}, {"linux-x86_64", "l", "https://e/l", 1, ""}}};
    // The asset for linux-x86_64 is found by its platform although it comes second in the list.
    // The expected link ties this test to a build for that platform.
    EXPECT_EQ(kavelon_app::site::download_target(r), "https://e/l");
    r.downloads.pop_back();
    // The windows asset is still listed, but a foreign platform's file is passed over in favour of
    // the general download link. The notes come after that, and with no link left there is no
    // target.
    EXPECT_EQ(kavelon_app::site::download_target(r), "https://e/all");
    r.download_url.reset();
    EXPECT_EQ(kavelon_app::site::download_target(r), "https://e/notes");
    r.notes_url.reset();
    EXPECT_EQ(kavelon_app::site::download_target(r), std::nullopt);
}

}  // namespace
