/*
 * Checks the functions that save settings through the engine: the key they use, the text they
 * write and what the caller learns when the write fails. A table of cases drives one parameterised
 * test for the saves that return a message, a second test covers those whose failures are ignored,
 * and a third calls the shared store_or_message template directly. The fake backend records writes
 * and can be told to refuse one key or all of them, so a test first saves normally, then switches
 * failure on and looks at what is still stored.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_backend.hpp"
#include "first_frame_fixture.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/write_back.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;
using settings_test::FakeBackend;
using Persist = std::function<std::optional<i18n::Message>(const ks::SettingsEngine&)>;

// The save call is kept as a std::function, so rows whose functions take different arguments still
// offer the test one signature.
struct ReportedCase {
    const char* key;
    Persist persist;
    std::string stored;   // the exact text written
    const char* failure;  // English text before ": {error}"
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ReportedCase; without it, failures would print the raw bytes of the case.
void PrintTo(const ReportedCase& c, std::ostream* os) { *os << c.key; }

// WithParamInterface only adds GetParam; the test base class has to come from EnglishTexts.
// TestWithParam would bring in a second one.
class ReportedWrite : public settings_test::EnglishTexts, public ::testing::WithParamInterface<ReportedCase> {};

TEST_P(ReportedWrite, StoresTheEncodedTextOrGivesItsFailureText) {
    const ReportedCase& c = GetParam();
    settings_test::FakeEngine f;
    EXPECT_EQ(c.persist(f.engine), std::nullopt);
    // The whole list is compared, so an extra write or a second key fails as well.
    EXPECT_EQ(f.fake->writes, (std::vector<std::pair<std::string, std::string>>{{c.key, c.stored}}));

    // From here the backend refuses this key, so the same call must return the failure text
    // followed by the backend's error.
    f.fake->failing.insert(c.key);
    EXPECT_EQ(c.persist(f.engine), std::string(c.failure) + ": " + FakeBackend::error_for(c.key));
    // The refused write must leave the earlier text in place.
    EXPECT_EQ(f.fake->stored.at(c.key), c.stored);

    // A default-constructed engine is not tied to the fake; saving through it must not report a
    // failure.
    EXPECT_EQ(c.persist(ks::SettingsEngine{}), std::nullopt);
}

kd::DeletionQueue queue() {
    kd::DeletionQueue q;
    // b is marked before a, so the stored text ["b","a"] shows that the order of marking is kept
    // and not sorted.
    q.mark(kd::PhotoId("b"));
    q.mark(kd::PhotoId("a"));
    return q;
}

// Rows that take their expected text from encode check only that it arrives under the right key;
// the other rows spell the text out. The closing lambda names each instance after its key.
// GoogleTest needs those names to be unique and made of letters, digits and underscores, so two
// rows cannot share a key.
INSTANTIATE_TEST_SUITE_P(
    EveryReportedWrite, ReportedWrite,
    ::testing::Values(
        ReportedCase{"app_lang", [](auto& e) { return ks::persist_language(e, i18n::Lang::En); }, "en",
                     "Failed to save the interface language"},
        ReportedCase{"app_theme", [](auto& e) { return ks::persist_theme(e, ks::Theme::Dark); }, "dark",
                     "Failed to save the settings"},
        ReportedCase{"app_settings", [](auto& e) { return ks::persist_app_settings(e, {}); },
                     ks::AppSettings::encode({}), "Failed to save the settings"},
        ReportedCase{"gallery_ui", [](auto& e) { return ks::persist_gallery_ui(e, {}); },
                     ks::GalleryUiState::encode({}), "Failed to save the gallery settings"},
        ReportedCase{"gallery_view",
                     [](auto& e) {
                         // The sort and the view mode are passed separately but end up in one text
                         // under one key.
                         return ks::persist_gallery_view(e, {kd::SortKey::Gps, kd::SortDirection::Descending},
                                                         ks::GalleryViewMode::SmallTiles);
                     },
                     "version=1;sort=gps;dir=desc;view=small", "Failed to save the gallery settings"},
        ReportedCase{"similarity", [](auto& e) { return ks::persist_similarity(e, std::nullopt); },
                     "version=1;enabled=0;distance=10", "Failed to save the similarity threshold"},
        ReportedCase{"overlay", [](auto& e) { return ks::persist_overlay(e, {}); },
                     "visible=0;kind=rule_of_thirds;color=255,255,255,255;opacity=0.6000;safe_areas=0",
                     "Failed to save the grid settings"},
        ReportedCase{"deletion_queue", [](auto& e) { return ks::persist_deletion(e, queue()); }, R"(["b","a"])",
                     "Failed to save the deletion queue"},
        ReportedCase{"golden_mode", [](auto& e) { return ks::persist_golden_mode(e, kd::GoldenMode::Strict); },
                     "version=1;mode=strict", "Failed to save the selection mode"},
        ReportedCase{"golden_order",
                     [](auto& e) { return ks::persist_golden_order(e, kd::GoldenOrder::ColdestFirst); },
                     "version=1;order=cold", "Failed to save the selection order"},
        ReportedCase{"keybindings", [](auto& e) { return ks::persist_key_bindings(e, "x=Y"); }, "x=Y",
                     "Failed to save the settings"},
        ReportedCase{"compare_ui", [](auto& e) { return ks::persist_compare_ui(e, {}); },
                     ks::CompareUiState::encode({}), "Failed to save the comparison state"},
        ReportedCase{"routing_folders", [](auto& e) { return ks::persist_routing(e, {{"/a"}, 0}); },
                     R"([["/a"],0])", "Failed to save the routing folders"},
        ReportedCase{"export_layout", [](auto& e) { return ks::persist_export_layout(e, {}); },
                     ks::ExportLayoutSetting::encode({}), "Failed to save the export layout"}),
    [](const auto& info) { return std::string(info.param.key); });

TEST(SilentWrite, FailuresAreIgnoredAndSuccessesStored) {
    settings_test::FakeEngine f;
    const ks::SealedReport report{"id", {1, 2, 3, 4}, {}};
    ks::CameraCounts cameras;
    cameras.counts["X"] = 2;
    // Kept as a lambda so that exactly the same calls run once with a working backend and once
    // with a failing one.
    const auto write_all = [&] {
        ks::persist_installation_id(f.engine, "abc");
        ks::persist_welcome_acknowledged(f.engine);
        ks::persist_changelog_seen_version(f.engine, "1.507.0");
        ks::persist_pending_stats(f.engine, {1, 2, 3, 4});
        ks::persist_pending_cameras(f.engine, cameras);
        ks::persist_pending_report(f.engine, report);
    };
    write_all();
    // Comparing the whole map also proves that no other key was written.
    EXPECT_EQ(f.fake->stored, (std::map<std::string, std::string>{{"installation_id", "abc"},
                                                                   {"welcome_acknowledged", "1"},
                                                                   {"changelog_seen_version", "1.507.0"},
                                                                   {"pending_stats", "1,2,3,4"},
                                                                   {"pending_cameras", "2\tX\n"},
                                                                   {"pending_report", R"(["id",[1,2,3,4],[]])"}}));
    f.fake->fail_all = true;
    write_all();
    // Clearing the report while writes fail must pass quietly too. The same call is repeated once
    // writes work again, and the last check looks at the result of that one.
    ks::persist_pending_report(f.engine, std::nullopt);
    f.fake->fail_all = false;
    ks::persist_pending_report(f.engine, std::nullopt);
    // A cleared report is stored as empty text under its key, not removed; at() would throw if the
    // key were gone.
    EXPECT_EQ(f.fake->stored.at("pending_report"), "");
}

TEST(StoreOrMessage, FillsAnyFailureText) {
    // The failure text depends on the current language, so the language has to be set before the
    // call.
    i18n::set_current_lang(i18n::Lang::Ru);
    settings_test::FakeEngine f;
    f.fake->failing.insert("last_folder");
    // The setting type selects the key and the encoding, while the message key is passed in, so
    // one template serves different failure texts. The backend's error takes the place after the
    // colon.
    EXPECT_EQ(ks::store_or_message<ks::LastFolderSetting>(f.engine, std::filesystem::path("/x"),
                                                           i18n::keys::failed_to_save_the_folder_error),
              "Не удалось сохранить каталог: " + FakeBackend::error_for("last_folder"));
}

}  // namespace
