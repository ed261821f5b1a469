/*
 * Checks how the saved settings are turned into the state of the first frame, and what is reported
 * when reading goes wrong. A test seeds stored texts or failing keys in the fake store, calls run,
 * then looks at three things: the filled state, the returned outcome, and the reads and writes the
 * fake recorded. Seeding must come before run, since loading happens entirely inside that call.
 * The state and the fake live as long as one test, so a second run in the same test starts from
 * what the first one left.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_backend.hpp"
#include "first_frame_fixture.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;
using ks::FirstFrameOutcome;
using ks::FirstFrameState;
using ks::LastFolderPlan;
using settings_test::FakeBackend;
using settings_test::kAllKeysInReadOrder;

class FirstFrame : public settings_test::EnglishTexts {
protected:
    // Loads through the fake store with a fixed id generator, so that a newly made id can be
    // compared exactly. The language is set again on each call, which lets tests tell a kept value
    // (English) from the one an unknown stored word gives (Russian).
    FirstFrameOutcome run() {
        state.lang = i18n::Lang::En;  // as if chosen from the locale
        return ks::load_first_frame(f.engine, state, {.new_installation_id = [] { return std::string("fresh-id"); }});
    }
    // Builds the expected English status from the name of the thing read and the error text the
    // fake gives for that key.
    std::string failed(std::string_view what, std::string_view key) {
        return "Failed to read the " + std::string(what) + ": " + FakeBackend::error_for(key);
    }

    kavelon_base::TempDir dir;
    settings_test::FakeEngine f;
    FirstFrameState state;
};

// With nothing stored, the last folder is absent, so its root is never asked for, and the welcome
// window keeps the changelog version from being read. That leaves 21 reads. The new id is the only
// write: defaults must not be saved just because they were used.
TEST_F(FirstFrame, EmptyStoreKeepsDefaultsShowsWelcomeAndWritesOnlyANewId) {
    const FirstFrameOutcome out = run();
    const std::vector<std::string> expected(std::begin(kAllKeysInReadOrder), std::begin(kAllKeysInReadOrder) + 21);
    EXPECT_EQ(f.fake->reads, expected);
    EXPECT_EQ(f.fake->writes, (std::vector<std::pair<std::string, std::string>>{{"installation_id", "fresh-id"}}));
    EXPECT_EQ(out.status, std::nullopt);
    EXPECT_TRUE(state.show_welcome);
    EXPECT_FALSE(out.open_changelog);
    EXPECT_EQ(out.last_folder, LastFolderPlan{});
    EXPECT_EQ(state.installation_id, "fresh-id");
    EXPECT_EQ(state.lang, i18n::Lang::En);
    EXPECT_EQ(state.overlay, kd::OverlaySettings{});
    EXPECT_EQ(state.app_settings, ks::AppSettings{});
    EXPECT_EQ(state.export_layout, ks::ExportLayoutSetting{});
    EXPECT_EQ(state.similarity_threshold, std::optional<std::uint32_t>(10));
    // The default budget of 5120 units is 5,368,709,120 bytes, more than 32 bits can hold, so the
    // multiplication has to be done in 64 bits.
    EXPECT_EQ(state.cache_budget, std::uint64_t{5120} * 1'048'576);
}

// The stored last folder lies under the stored root, so the plan is to restore the tree rather
// than to open a single folder. The seen version 1.506.0 differs from 1.507.0, so the changelog
// opens and the new version is the only write; the stored id is left alone.
TEST_F(FirstFrame, FullStoreFillsEveryFieldInTheFixedOrder) {
    f.fake->stored = settings_test::full_store(dir / "photos");
    const FirstFrameOutcome out = run();
    EXPECT_EQ(f.fake->reads, std::vector<std::string>(std::begin(kAllKeysInReadOrder), std::end(kAllKeysInReadOrder)));
    EXPECT_EQ(out.status, std::nullopt);
    settings_test::expect_full_state(state);
    EXPECT_EQ(out.last_folder.kind, LastFolderPlan::Kind::RestoreTree);
    EXPECT_EQ(out.last_folder.folder, dir / "photos" / "day");
    EXPECT_TRUE(out.open_changelog);
    EXPECT_EQ(f.fake->writes, (std::vector<std::pair<std::string, std::string>>{{"changelog_seen_version", "1.507.0"}}));
}

// Loading merges into the queue instead of replacing it. With b and z already marked, the stored a
// and b add only a, at the end, giving b, z, a.
TEST_F(FirstFrame, MarksStoredDeletionsAfterThoseAlreadyMarked) {
    state.deletion_queue.mark(kd::PhotoId("local:b.jpg"));
    state.deletion_queue.mark(kd::PhotoId("local:z.jpg"));
    f.fake->stored["deletion_queue"] = R"(["local:a.jpg","local:b.jpg"])";
    run();
    EXPECT_EQ(std::vector<kd::PhotoId>(state.deletion_queue.ids().begin(), state.deletion_queue.ids().end()),
              (std::vector<kd::PhotoId>{kd::PhotoId("local:b.jpg"), kd::PhotoId("local:z.jpg"),
                                        kd::PhotoId("local:a.jpg")}));
}

// One row for each key whose read is made to fail, with the message to expect and a check of what
// the failure must leave behind.
struct FailCase {
    const char* key;
    // A text that is not empty must contain the {e} mark, because the test replaces it without
    // looking whether it was found.
    const char* status;  // "" for a silent failure; "{e}" stands for the error
    std::function<void(const FirstFrameState&, const FirstFrameOutcome&)> check;
};

// GoogleTest finds this by argument lookup and prints the key in its reports; without it the
// parameter would appear as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.key; }

class FailingKey : public FirstFrame, public ::testing::WithParamInterface<FailCase> {};

// Every other key holds a non-default text, so a default found afterwards can only come from the
// failed read. It also shows that one failure does not stop the later reads, since their own
// errors would otherwise never be reached.
TEST_P(FailingKey, KeepsTheConstructionValueAndShowsItsTextOrNothing) {
    const FailCase& c = GetParam();
    f.fake->stored = settings_test::full_store(dir / "photos");
    f.fake->failing.insert(c.key);
    const FirstFrameOutcome out = run();
    if (std::string_view(c.status).empty()) {
        EXPECT_EQ(out.status, std::nullopt);
    } else {
        std::string text = c.status;
        // The 3 is the length of the {e} mark.
        text.replace(text.find("{e}"), 3, FakeBackend::error_for(c.key));
        EXPECT_EQ(out.status, text);
    }
    c.check(state, out);
}

// A state as it is before any loading, for comparison. The checks read it only when the tests run,
// by which time it has been initialised.
const FirstFrameState kBuilt;

// The rows follow the read order, and the key doubles as the test name, so it may hold only
// letters, digits and underscores and must be unique. Failures of background data, such as the id
// or the pending counters, stay silent. A failed id read still yields a fresh id, and a failed
// root read weakens the plan from restoring the tree to opening the folder.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, FailingKey,
    ::testing::Values(
        FailCase{"overlay", "Failed to read the grid settings: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.overlay, kBuilt.overlay); }},
        FailCase{"gallery_ui", "Failed to read the gallery settings: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.gallery_ui, kBuilt.gallery_ui); }},
        FailCase{"gallery_view", "Failed to read the gallery settings: {e}",
                 [](auto& s, auto&) {
                     // One stored text feeds both the sorting and the view mode, so both must keep
                     // their earlier values when it can't be read.
                     EXPECT_EQ(s.sort_spec, kBuilt.sort_spec);
                     EXPECT_EQ(s.view_mode, kBuilt.view_mode);
                 }},
        FailCase{"similarity", "Failed to read the similarity threshold: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.similarity_threshold, kBuilt.similarity_threshold); }},
        FailCase{"golden_mode", "Failed to read the selection mode: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.golden_mode, kBuilt.golden_mode); }},
        FailCase{"golden_order", "Failed to read the selection order: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.golden_order, kBuilt.golden_order); }},
        FailCase{"app_settings", "Failed to read the settings: {e}",
                 [](auto& s, auto&) {
                     EXPECT_EQ(s.app_settings, kBuilt.app_settings);
                     // A failed read differs from an absent key here: absence gives the default
                     // budget in bytes, while a failure skips the conversion and leaves the 0 from
                     // construction.
                     EXPECT_EQ(s.cache_budget, 0u);
                 }},
        FailCase{"welcome_acknowledged", "",
                 [](auto& s, auto& out) {
                     // When it can't be known whether the welcome was acknowledged, it is shown
                     // again, and that in turn holds the changelog back although an older seen
                     // version is stored.
                     EXPECT_TRUE(s.show_welcome);
                     EXPECT_FALSE(out.open_changelog);
                 }},
        FailCase{"app_lang", "Failed to read the interface language: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.lang, i18n::Lang::En); }},
        FailCase{"app_theme", "Failed to read the settings: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.theme, ks::Theme::System); }},
        FailCase{"keybindings", "Failed to read the settings: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.key_bindings, ""); }},
        FailCase{"deletion_queue", "Failed to read the deletion queue: {e}",
                 [](auto& s, auto&) { EXPECT_TRUE(s.deletion_queue.empty()); }},
        FailCase{"routing_folders", "Failed to read the routing folders: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.routing, ks::RoutingFolders{}); }},
        FailCase{"export_layout", "Failed to read the export layout: {e}",
                 [](auto& s, auto&) { EXPECT_EQ(s.export_layout, ks::ExportLayoutSetting{}); }},
        FailCase{"recent_folders", "Failed to read the settings: {e}",
                 [](auto& s, auto&) { EXPECT_TRUE(s.recent_folders.empty()); }},
        FailCase{"recent_share_links", "Failed to read the settings: {e}",
                 [](auto& s, auto&) { EXPECT_TRUE(s.recent_share_links.empty()); }},
        FailCase{"installation_id", "", [](auto& s, auto&) { EXPECT_EQ(s.installation_id, "fresh-id"); }},
        FailCase{"pending_stats", "", [](auto& s, auto&) { EXPECT_EQ(s.pending_stats, ks::UsageCounters{}); }},
        FailCase{"pending_cameras", "", [](auto& s, auto&) { EXPECT_TRUE(s.pending_cameras.counts.empty()); }},
        FailCase{"pending_report", "", [](auto& s, auto&) { EXPECT_EQ(s.pending_report, std::nullopt); }},
        FailCase{"last_folder", "Failed to read the settings: {e}",
                 [](auto&, auto& out) { EXPECT_EQ(out.last_folder, LastFolderPlan{}); }},
        FailCase{"local_root", "",
                 [](auto&, auto& out) { EXPECT_EQ(out.last_folder.kind, LastFolderPlan::Kind::OpenFolder); }},
        FailCase{"changelog_seen_version", "", [](auto&, auto& out) { EXPECT_FALSE(out.open_changelog); }}),
    [](const auto& info) { return std::string(info.param.key); });

// There is one status, not a list. The overlay is read first and the share links much later, so
// the text for the share links is what remains.
TEST_F(FirstFrame, ALaterFailureReplacesAnEarlierOne) {
    f.fake->failing = {"overlay", "recent_share_links"};
    const FirstFrameOutcome out = run();
    EXPECT_EQ(out.status, failed("settings", "recent_share_links"));
}

// An engine built without a backend has nothing to read. The two values set beforehand prove that
// loading leaves the state alone instead of resetting it, and the welcome window stays off because
// no read was tried.
TEST_F(FirstFrame, WithoutABackendOnlyAnIdIsMadeAndKeptInMemory) {
    ks::SettingsEngine none;
    state.overlay.visible = true;
    state.theme = ks::Theme::Light;
    const FirstFrameOutcome out =
        ks::load_first_frame(none, state, {.new_installation_id = [] { return std::string("memory-id"); }});
    EXPECT_EQ(out.status, std::nullopt);
    EXPECT_EQ(state.installation_id, "memory-id");
    EXPECT_TRUE(state.overlay.visible);
    EXPECT_EQ(state.theme, ks::Theme::Light);
    EXPECT_FALSE(state.show_welcome);
    EXPECT_FALSE(out.open_changelog);
    EXPECT_EQ(out.last_folder, LastFolderPlan{});
}

// Here a backend exists but its catalogue failed to open, so every read fails with the same cause.
// Unlike the case without a backend, the welcome window is shown and an error is reported.
TEST_F(FirstFrame, UnopenedCatalogueShowsTheOpenErrorAndKeepsDefaults) {
    ks::SettingsEngine engine(std::make_unique<ks::DesktopSettings>(std::unexpected(kavelon_storage::StorageError::no_data_dir())));
    const FirstFrameOutcome out = ks::load_first_frame(engine, state);
    EXPECT_EQ(out.status, "Failed to read the settings: the kavelon data folder could not be determined");
    EXPECT_TRUE(state.show_welcome);
    EXPECT_FALSE(out.open_changelog);
    EXPECT_EQ(out.last_folder, LastFolderPlan{});
    // No generator is passed, so this exercises the built-in one, which must give 32 lowercase
    // hexadecimal digits.
    EXPECT_EQ(state.installation_id.size(), 32u);
    EXPECT_EQ(state.installation_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(state.app_settings, ks::AppSettings{});
}

// A stored id is trimmed before use. One that is blank after trimming counts as missing, so a new
// id is made and saved; one with text is used trimmed, but the padded original is not written
// back.
TEST_F(FirstFrame, BlankStoredIdIsReplacedAndAStoredOneKept) {
    f.fake->stored["installation_id"] = " \t ";
    run();
    EXPECT_EQ(state.installation_id, "fresh-id");
    EXPECT_EQ(f.fake->stored.at("installation_id"), "fresh-id");
    // The first run recorded the write of the new id, which has to go or the last check would
    // count it.
    f.fake->writes.clear();
    f.fake->stored["installation_id"] = " kept-id \n";
    run();
    EXPECT_EQ(state.installation_id, "kept-id");
    EXPECT_TRUE(f.fake->writes.empty());
}

// Raw stored texts for language and theme beside the values they must give. Both are tested in one
// row because they are read independently.
struct WordCase {
    const char* name;
    const char* lang;
    const char* theme;
    i18n::Lang want_lang;
    ks::Theme want_theme;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class StoredWords : public FirstFrame, public ::testing::WithParamInterface<WordCase> {};

// The language word is trimmed and matched in either case, so "EN " is English, and a word that is
// not known gives Russian even though run had set English. The theme must match exactly: " dark"
// and "DARK" both fall back to the system theme.
TEST_P(StoredWords, LanguageIsTrimmedAnyCaseThemeExact) {
    f.fake->stored["app_lang"] = GetParam().lang;
    f.fake->stored["app_theme"] = GetParam().theme;
    run();
    EXPECT_EQ(state.lang, GetParam().want_lang);
    EXPECT_EQ(state.theme, GetParam().want_theme);
}

INSTANTIATE_TEST_SUITE_P(Words, StoredWords,
                         ::testing::Values(WordCase{"padded", "EN ", " dark", i18n::Lang::En, ks::Theme::System},
                                           WordCase{"unknown", "de", "DARK", i18n::Lang::Ru, ks::Theme::System},
                                           WordCase{"plain", "ru", "light", i18n::Lang::Ru, ks::Theme::Light},
                                           WordCase{"empty", "", "dark", i18n::Lang::Ru, ks::Theme::Dark},
                                           WordCase{"mixed", " En\n", "system", i18n::Lang::En, ks::Theme::System}),
                         [](const auto& info) { return std::string(info.param.name); });

// No stored word is not the same as an empty one: absence keeps the English set by run, whereas
// the empty text in the table above gives Russian.
TEST_F(FirstFrame, AbsentLanguageKeepsTheLocalesChoice) {
    f.fake->stored["app_theme"] = "light";
    run();
    EXPECT_EQ(state.lang, i18n::Lang::En);
    EXPECT_EQ(state.theme, ks::Theme::Light);
}

// A budget of 0 is raised to the minimum of 64 units first, and 64 × 1,048,576 is 67,108,864.
// Converting first would have given a cache of 0 bytes.
TEST_F(FirstFrame, ZeroBudgetIsClampedBeforeItBecomesBytes) {
    f.fake->stored["app_settings"] = "version=11;budget=0";
    run();
    EXPECT_EQ(state.cache_budget, 67'108'864u);
}

struct ChangelogCase {
    const char* name;
    // No value means the key is absent from the store, and an empty string means it is stored
    // without text; both must open the changelog.
    std::optional<std::string> seen;
    bool opens;
};

void PrintTo(const ChangelogCase& c, std::ostream* os) { *os << c.name; }

class WhatsNew : public FirstFrame, public ::testing::WithParamInterface<ChangelogCase> {};

TEST_P(WhatsNew, OpensOncePerNewVersionAndStoresIt) {
    // The welcome has to be acknowledged, or the changelog would be held back in every row.
    f.fake->stored["welcome_acknowledged"] = "1";
    if (GetParam().seen) f.fake->stored["changelog_seen_version"] = *GetParam().seen;
    const FirstFrameOutcome out = run();
    EXPECT_EQ(out.open_changelog, GetParam().opens);
    // The store has no id in these rows, so the new id is written too. The list is therefore
    // searched for the version pair instead of being compared whole, and exactly one such write is
    // wanted.
    const bool stored = std::ranges::count(f.fake->writes, std::pair<std::string, std::string>{
                                                               "changelog_seen_version", "1.507.0"}) == 1;
    EXPECT_EQ(stored, GetParam().opens);
    if (GetParam().opens) {
        EXPECT_EQ(f.fake->stored.at("changelog_seen_version"), "1.507.0");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, WhatsNew,
                         ::testing::Values(ChangelogCase{"same", "1.507.0", false},
                                           ChangelogCase{"same_padded", " 1.507.0\n", false},
                                           ChangelogCase{"older", "1.506.9", true},
                                           ChangelogCase{"empty", "", true},
                                           ChangelogCase{"absent", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaving the acknowledgement out makes the welcome window win. The version is not even read, so
// the stored 1.0.0 stays and the changelog can still open at a later start.
TEST_F(FirstFrame, WelcomeWindowHoldsWhatsNewBack) {
    f.fake->stored["changelog_seen_version"] = "1.0.0";
    const FirstFrameOutcome out = run();
    EXPECT_TRUE(state.show_welcome);
    EXPECT_FALSE(out.open_changelog);
    EXPECT_EQ(std::ranges::count(f.fake->reads, "changelog_seen_version"), 0);
}

// This state is loaded by a call of its own, and its key is not among those read for the first
// frame. The good load comes first, so the second one also shows that a failure returns plain
// defaults, not the values read before.
TEST_F(FirstFrame, ComparisonStateFallsBackToDefaultsWithItsOwnText) {
    f.fake->stored["compare_ui"] = "version=2;fullscreen=0;side=2;edit=0";
    auto loaded = ks::load_compare_ui(f.engine);
    EXPECT_EQ(loaded.status, std::nullopt);
    EXPECT_FALSE(loaded.state.fullscreen);
    EXPECT_EQ(loaded.state.side, ks::EditPanelSide::Left);
    EXPECT_EQ(loaded.state.edit, ks::EditPanelMode::Hidden);

    f.fake->failing.insert("compare_ui");
    loaded = ks::load_compare_ui(f.engine);
    EXPECT_EQ(loaded.state, ks::CompareUiState{});
    EXPECT_EQ(loaded.status, failed("comparison state", "compare_ui"));
}

}  // namespace
