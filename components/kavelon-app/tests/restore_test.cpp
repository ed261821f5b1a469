/*
 * Drives the application headlessly through its first frames and checks what the settings restore
 * leaves behind: status text, language, limits, key bindings, open folder and start screen. The
 * restore happens on the first frame and runs once, so a settings backend has to be attached
 * before that frame and a new scenario needs a new application object. The fixture tests use a
 * map-backed fake that can fail on chosen keys and shares a journal with the test. The tests
 * across starts keep an SQLite store in a temporary directory, which carries the state from one
 * application object to the next.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>

#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "support.hpp"

namespace {

using app_test::FakeSettings;

class Restore : public app_test::AppFixture {
protected:
    // Call this before the first frame(), since a backend attached later would miss the one
    // restore of the run. The fake takes `journal` as it is at this moment, so a test that wants a
    // fresh journal has to replace it first.
    void attach(std::map<std::string, std::string> stored, std::set<std::string> failing = {}) {
        app->backends.settings.attach(std::make_unique<FakeSettings>(journal, std::move(stored), std::move(failing)));
    }
};

TEST_F(Restore, WithoutBackendReadsNothingAndOpensNothing) {
    frame();
    EXPECT_TRUE(app->startup.settings_restored);
    EXPECT_TRUE(app->chrome.status.empty());
    EXPECT_EQ(app->site.installation_id.size(), 32u);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Unauthenticated);
    EXPECT_FALSE(app->windows.changelog);
    // The identifier exists even with no backend to store it. It is kept here because a second
    // restore would show up as a different value.
    const std::string id = app->site.installation_id;
    frame();  // once per run
    EXPECT_EQ(app->site.installation_id, id);
}

struct FailureCase {
    std::set<std::string> failing;
    // Empty when the failures of the row must leave no message at all.
    const char* status;
};

TEST_F(Restore, EachFailureIsReportedAndTheLastOneStays) {
    // overlay alone produces a message, yet together with export_layout only the export_layout
    // text is left: the restore goes on after an error and a later failure overwrites the earlier
    // one.
    const FailureCase cases[] = {
        {{"overlay"}, "Failed to read the grid settings: overlay broken"},
        {{"gallery_ui", "gallery_view"}, "Failed to read the gallery settings: gallery_view broken"},
        {{"overlay", "export_layout"}, "Failed to read the export layout: export_layout broken"},
        {{"app_theme"}, "Failed to read the settings: app_theme broken"},
        {{"similarity", "golden_order", "deletion_queue"}, "Failed to read the deletion queue: deletion_queue broken"},
        {{"last_folder", "routing_folders"}, "Failed to read the settings: last_folder broken"},
        {{"welcome_acknowledged", "installation_id", "pending_stats"}, ""},
    };
    for (const auto& c : cases) {
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        attach({}, c.failing);
        frame();
        // The set is sorted, so the label is the alphabetically first failing key, deletion_queue
        // for the fifth row.
        EXPECT_EQ(app->chrome.status, c.status) << *c.failing.begin();
    }
}

TEST_F(Restore, AStoredFolderHoldingANulOpensTheStartScreenAndChangesNothing) {
    kavelon_base::TempDir dir;
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(root / "x");
    // The explicit length is needed: built from the bare literal, the string would end at the NUL
    // and be empty.
    const std::string nul("\0", 1);
    // In the first row the text before the NUL is an existing directory, so code that cut the path
    // there would open it. In the last row last_folder is valid and only local_root holds the NUL,
    // which must still keep both closed.
    const std::map<std::string, std::string> rows[] = {
        {{"last_folder", root.string() + nul + "/x"}},
        {{"last_folder", nul + "abc"}},
        {{"last_folder", (root / "x").string()}, {"local_root", root.string() + nul + "/x"}},
    };
    for (const auto& stored : rows) {
        // Created before the application so that a warning from the first frame is captured.
        const kavelon_log::LogCapture log;
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        // Replaced before attach(), which hands it to the fake; otherwise the writes of earlier
        // rows would be checked again.
        journal = std::make_shared<app_test::Journal>();
        attach(stored);
        frame();
        // A write put off until after the restoring frame would reach the journal here.
        frame();
        const std::string& shown = stored.at("last_folder");
        EXPECT_FALSE(app->gallery.source) << shown;
        EXPECT_FALSE(app->sources.directory_tree) << shown;
        EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Unauthenticated) << shown;
        for (const std::string& entry : journal->entries()) {
            for (const char* key : {"last_folder", "local_root", "recent_folders"}) {
                EXPECT_NE(entry, std::string("settings.set ") + key) << shown;
            }
        }
        // The records are held in a local so that the iterator and the end it is compared with
        // belong to one container.
        const auto records = log.records();
        const auto warned = std::ranges::find_if(records, [](const auto& r) { return r.level == kavelon_log::Level::Warn; });
        ASSERT_NE(warned, records.end()) << shown;
        EXPECT_EQ(warned->message.find(root.string()), std::string::npos) << "no path in the log";
    }
}

TEST_F(Restore, LanguageFromTheLocaleStaysWhenItsReadFailsAndStoredOneTakesEffectAtOnce) {
    attach({}, {"app_lang"});
    frame();
    EXPECT_EQ(app->chrome.status, "Failed to read the interface language: app_lang broken");
    EXPECT_EQ(app->chrome.language, i18n::Lang::En);

    app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
    attach({{"app_lang", "ru"}});
    // Opened before the only frame, so the window is drawn in the same frame that reads the stored
    // language.
    app->windows.golden_help = true;
    frame();
    EXPECT_EQ(app->chrome.language, i18n::Lang::Ru);
    EXPECT_EQ(i18n::current_lang(), i18n::Lang::Ru);
    // ImGui hashes only the part from ### on, so the window is found whatever language its title
    // is in. Name still holds the full translated label.
    ImGuiWindow* help = ImGui::FindWindowByID(ImHashStr("###kavelon_golden_help_window"));
    ASSERT_NE(help, nullptr);
    EXPECT_STREQ(help->Name, "Как работает «Золотое сечение»###kavelon_golden_help_window");
}

TEST_F(Restore, StoredChoicesReachTheirAreasAndTheBudgetCell) {
    kavelon_settings::AppSettings general;
    general.budget = 64;
    general.ttl = 7;
    attach({{"app_settings", kavelon_settings::AppSettings::encode(general)},
            {"keybindings", "global.exit=W:c"},
            {"deletion_queue", R"(["local:a","local:b"])"},
            {"welcome_acknowledged", "1"},
            {"changelog_seen_version", "1.0.0"}});
    frame();
    EXPECT_EQ(app->chrome.general.budget, 64u);
    // The setting counts in MiB and the budget in bytes: 64 << 20 is 67,108,864.
    EXPECT_EQ(app->preview.jobs.budget()->load(), 64u << 20);
    // The setting counts in days: 7 * 86,400 = 604,800 seconds.
    EXPECT_EQ(app->cache_lifetime(), std::chrono::seconds(604'800));
    EXPECT_EQ(app->catalogue.marks.panel().queue.len(), 2u);
    EXPECT_FALSE(app->windows.welcome);
    EXPECT_TRUE(app->windows.changelog);
    EXPECT_EQ(app->chrome.status, "");

    // The restored binding is the one the global keys answer to.
    ui.hold({true, false, false, true});
    // Q must request no close and W exactly one, under the same held modifiers, so only the key
    // decides.
    ui.press(kavelon_settings::Key::Q);
    frame();
    EXPECT_EQ(ui.close_requests(), 0);
    ui.press(kavelon_settings::Key::W);
    frame();
    EXPECT_EQ(ui.close_requests(), 1);
}

// Starts the application over the catalogue of `data`, runs one frame and
// hands it back.
std::unique_ptr<kavelon_app::KavelonApp> start(const std::filesystem::path& data, kavelon_ui::HeadlessUi& ui) {
    auto store = kavelon_storage::SqliteLocalStore::open_in(data);
    EXPECT_TRUE(store) << store.error().display();
    auto app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({}));
    app->backends.settings.attach(std::make_unique<kavelon_settings::DesktopSettings>(*store));
    // This frame does the restore, so the caller gets an application whose stored folder has
    // already been handled.
    ui.frame([&] { app->ui(ui); });
    return app;
}

// Dereferences the source without a check, so a gallery must be open. A source that is not local
// gives an empty path, which no expected root equals.
std::filesystem::path gallery_root(const kavelon_app::KavelonApp& app) {
    const auto* local = std::get_if<kavelon_domain::LocalSource>(&*app.gallery.source);
    return local ? std::filesystem::path(local->root) : std::filesystem::path();
}

// A photo key is built from the gallery root and the photo path. If a restart took the subfolder
// as the root, the key would differ and the stored tag would no longer match the photo.
TEST(RestoreAcrossStarts, TaggedPhotoInASubfolderKeepsItsKeyAndTag) {
    kavelon_base::TempDir dir;
    const auto data = dir / "data";
    // Canonical, so that comparisons hold where the temporary directory is reached through a
    // symbolic link.
    const auto root = std::filesystem::canonical(dir.path()) / "photos";
    std::filesystem::create_directories(root / "day1");
    const auto photo = root / "day1" / "a.jpg";
    std::ofstream(photo) << "jpeg";
    kavelon_ui::HeadlessUi ui;

    // Declared outside the block because it must outlive the first application, which is destroyed
    // with its store before the restarts.
    kavelon_domain::PhotoId tagged;
    {
        auto app = start(data, ui);
        app->open_folder_with_tree(root, ui, false);
        app->open_folder_with_tree(root / "day1", ui, true);  // walked to in the tree
        ASSERT_EQ(gallery_root(*app), root);
        tagged = kavelon_domain::PhotoKey::local(gallery_root(*app), photo).to_photo_id();
        auto store = *kavelon_storage::SqliteLocalStore::open_in(data);
        const kavelon_domain::Tag tag{kavelon_domain::TagId("tag-1"), *kavelon_domain::TagName::parse("Pick"), {}, 0, true};
        ASSERT_TRUE(store->upsert_tag_inner(tag));
        ASSERT_TRUE(store->assign_tags_inner(std::span(&tagged, 1), std::span(&tag.id, 1)));
    }
    // The second restart checks that the first one did not write back a different root or folder.
    for (int restart = 1; restart <= 2; ++restart) {
        auto app = start(data, ui);
        ASSERT_TRUE(app->gallery.source) << restart;
        EXPECT_EQ(gallery_root(*app), root) << restart;
        ASSERT_TRUE(app->sources.directory_tree) << restart;
        EXPECT_EQ(app->sources.directory_tree->root, root) << restart;
        EXPECT_EQ(app->sources.directory_tree->current, root / "day1") << restart;
        const auto key = kavelon_domain::PhotoKey::local(gallery_root(*app), photo).to_photo_id();
        EXPECT_EQ(key, tagged) << restart;
        auto store = *kavelon_storage::SqliteLocalStore::open_in(data);
        const auto snapshot = store->tag_snapshot_inner();
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->assignments.size(), 1u);
        EXPECT_EQ(snapshot->assignments[0].first, key) << restart;
        EXPECT_EQ(*store->get_setting("local_root"), root.string()) << restart;
    }
}

TEST(RestoreAcrossStarts, FolderOutsideTheRootOpensTheRootWithANotice) {
    kavelon_base::TempDir dir;
    std::filesystem::create_directories(dir / "root");
    std::filesystem::create_directories(dir / "elsewhere");
    const auto root = std::filesystem::canonical(dir / "root");
    {
        // The rows are written and this handle is released before the application opens the same
        // store.
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir / "data");
        ASSERT_TRUE(store->set_setting("local_root", root.string()));
        // Written as it is, not canonical, because the notice has to show the stored text.
        ASSERT_TRUE(store->set_setting("last_folder", (dir / "elsewhere").string()));
    }
    kavelon_ui::HeadlessUi ui;
    auto app = start(dir / "data", ui);  // Russian: no locale is set
    EXPECT_EQ(gallery_root(*app), root);
    ASSERT_EQ(app->chrome.toasts.entries().size(), 1u);
    EXPECT_EQ(app->chrome.toasts.entries()[0].text,
              "Последняя папка недоступна: " + (dir / "elsewhere").string() + " — открыт корень");
}

}  // namespace
