/*
 * Builds the desktop program from StartupInputs alone and checks which backends build_app
 * attaches. The inputs it interprets, client credentials and the demo option, are first tested by
 * themselves as tables of cases. The build tests then vary what the program finds at start: a data
 * folder that cannot be opened, a fresh one, a client id with a secret store, and a folder already
 * filled by an earlier run. The interface language is shared by the whole process, so the tests
 * that switch it to English set Russian again at their end.
 */
#include "kavelon_desktop/build_app.hpp"
#include "kavelon_desktop/desktop_site.hpp"

#include <gtest/gtest.h>

#include "kavelon_auth_testing/memory_secret_backend.hpp"

#include <fstream>
#include <map>

#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::read_client_credentials;

// An environment made of the given map, so the tests neither read nor change the process's own.
// The closure owns the map and can outlive the call. An absent name gives no value, while a blank
// one is handed over as it is, which keeps the two cases apart for the code under test.
kavelon_app::Environment env(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// What is put in place and the pair expected from it. No `id` means that no credentials are
// expected at all, and `secret` is then not compared.
struct CredentialCase {
    const char* name;
    std::map<std::string, std::string> vars;
    std::map<std::string, std::string> files;
    std::optional<std::string> id;
    std::optional<std::string> secret;
};

TEST(ClientCredentials, VariableWinsOverTheFileBothTrimmedAndBlankCountsAsNone) {
    // For example, " env-id " beats the file's "file-id" and arrives trimmed as "env-id", while "
    // " trims to nothing and lets the file answer. The secret follows the same order but counts
    // only beside an id.
    const CredentialCase cases[] = {
        {"nothing anywhere", {}, {}, std::nullopt, std::nullopt},
        {"file with a line feed", {}, {{"kavelon-client-id.txt", "file-id\n"}}, "file-id", std::nullopt},
        {"blank variable falls back to the file", {{"KAVELON_CLIENT_ID", "   "}}, {{"kavelon-client-id.txt", "file-id"}},
         "file-id", std::nullopt},
        {"variable wins", {{"KAVELON_CLIENT_ID", " env-id "}}, {{"kavelon-client-id.txt", "file-id"}}, "env-id",
         std::nullopt},
        {"secret from its file", {{"KAVELON_CLIENT_ID", "id"}}, {{"kavelon-client-secret.txt", "\tsecret\n"}}, "id",
         "secret"},
        {"secret from the variable", {{"KAVELON_CLIENT_ID", "id"}, {"KAVELON_CLIENT_SECRET", "s1"}},
         {{"kavelon-client-secret.txt", "s2"}}, "id", "s1"},
        {"blank secret is none", {{"KAVELON_CLIENT_ID", "id"}, {"KAVELON_CLIENT_SECRET", " "}}, {}, "id", std::nullopt},
        {"a secret alone is not used", {{"KAVELON_CLIENT_SECRET", "s"}}, {}, std::nullopt, std::nullopt},
        {"a file that is not text", {}, {{"kavelon-client-id.txt", "\xff\xfe id"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no file of an earlier row can answer for a later one.
        kavelon_base::TempDir dir;
        for (const auto& [file, text] : c.files) std::ofstream(dir / file, std::ios::binary) << text;
        const auto got = read_client_credentials(env(c.vars), dir.path());
        EXPECT_EQ(got.has_value(), c.id.has_value()) << c.name;
        // A mismatch has been recorded by now; going on would read an empty optional.
        if (!got || !c.id) continue;
        EXPECT_EQ(got->client_id, *c.id) << c.name;
        EXPECT_EQ(got->client_secret, c.secret) << c.name;
    }
}

TEST(ClientCredentials, UnknownExecutableFolderLeavesOnlyTheEnvironment) {
    // With no folder there are no files to fall back to, so an empty environment yields nothing.
    EXPECT_FALSE(read_client_credentials(env({}), std::nullopt));
    EXPECT_EQ(read_client_credentials(env({{"KAVELON_CLIENT_ID", "x"}}), std::nullopt)->client_id, "x");
    EXPECT_TRUE(kavelon_desktop::executable_folder().has_value());
}

// No `folder` means that no demo was asked for, which is not the same as the empty text that
// "--demo=" gives.
struct DemoCase {
    std::vector<std::string> args;
    std::optional<std::string> folder;
};

TEST(DemoFolder, FirstOptionDecidesAndTheValueIsTakenAsWritten) {
    // The separate form takes the next argument whatever it looks like, so "--demo --help" asks
    // for a folder called "--help"; with nothing after it there is no request. Unrelated options
    // before it are passed over. The first element is the program's name and is not searched,
    // which is why the last row finds nothing.
    const DemoCase cases[] = {
        {{"kavelon"}, std::nullopt},
        {{"kavelon", "--demo"}, std::nullopt},
        {{"kavelon", "--demo", "a", "--demo", "b"}, "a"},
        {{"kavelon", "--demo=a", "--demo=b"}, "a"},
        {{"kavelon", "--demo="}, ""},
        {{"kavelon", "--demo", "--help"}, "--help"},
        {{"kavelon", "--renderer", "gpu", "--demo=x y"}, "x y"},
        {{"--demo", "program-name-is-skipped"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = kavelon_desktop::demo_folder(c.args);
        EXPECT_EQ(got.has_value(), c.folder.has_value()) << c.args.back();
        if (got && c.folder) {
            EXPECT_EQ(got->string(), *c.folder);
        }
    }
}

TEST(BuildApp, BrokenCatalogueStillStartsAndTheFirstFrameReportsIt) {
    kavelon_base::TempDir dir;
    // A plain file in the folder's place makes opening the catalogue fail even for root, whom
    // missing permissions would not stop.
    std::ofstream(dir / "data") << "a file where the data folder should be";
    const std::vector<std::string> args{"kavelon", "--demo=/x"};
    const kavelon_desktop::StartupInputs inputs{args, env({{"LANG", "en_US.UTF-8"}}), dir / "data", dir.path(), nullptr};
    auto built = kavelon_desktop::build_app(inputs);
    ASSERT_TRUE(built.app);
    auto& app = *built.app;
    EXPECT_TRUE(app.startup.desktop);
    EXPECT_TRUE(app.backends.database);
    // The database and settings backends are attached even without a catalogue; the missing path
    // is what shows that nothing was opened.
    EXPECT_FALSE(app.backends.database->path());
    EXPECT_TRUE(app.backends.settings.has_backend());
    EXPECT_FALSE(app.backends.preview_store);
    EXPECT_EQ(app.startup.requested_demo, fs::path("/x"));
    EXPECT_FALSE(built.credentials);

    kavelon_ui::HeadlessUi ui;
    // The request has been checked above and is dropped here, so the frame has only the failed
    // restore to report.
    app.startup.requested_demo.reset();
    ui.frame([&] { app.ui(ui); });
    // Opening the same path once more yields the store's own wording, so the expected status
    // follows that text instead of repeating it here.
    const auto open_error = kavelon_storage::SqliteLocalStore::open_in(dir / "data");
    ASSERT_FALSE(open_error);
    // The last read of the restore is the last folder's.
    EXPECT_EQ(app.chrome.status, "Failed to read the settings: " + open_error.error().display());
    // LANG switched the process to English; later tests expect Russian.
    i18n::set_current_lang(i18n::Lang::Ru);
}

TEST(BuildApp, WorkingDataFolderGetsCatalogueSettingsAndPreviews) {
    kavelon_base::TempDir dir;
    std::ofstream(dir / "kavelon-client-id.txt") << "client\n";
    const std::vector<std::string> args{"kavelon"};
    // The data folder does not exist yet and is made by the build. The path after it is the folder
    // where the client id file is looked for.
    const kavelon_desktop::StartupInputs inputs{args, env({}), dir / "data", dir.path(), nullptr};
    auto built = kavelon_desktop::build_app(inputs);
    EXPECT_EQ(built.app->backends.database->path(), dir / "data" / "cache.db");
    EXPECT_TRUE(built.app->backends.preview_store);
    EXPECT_TRUE(built.app->backends.deletion) << "the trash needs nothing but the desktop";
    EXPECT_TRUE(std::dynamic_pointer_cast<kavelon_desktop::DesktopSite>(built.app->backends.site));
    // 5 × 1024 × 1024 × 1024, the budget when the data folder holds no saved setting.
    EXPECT_EQ(built.app->preview.jobs.budget()->load(), 5'368'709'120u);
    ASSERT_TRUE(built.credentials);
    EXPECT_EQ(built.credentials->client_id, "client");
    EXPECT_FALSE(built.app->startup.requested_demo);
    // Without LANG in the environment the language is Russian.
    EXPECT_EQ(built.app->chrome.language, i18n::Lang::Ru);
    EXPECT_FALSE(built.app->backends.auth) << "no secret store was given";
}

TEST(BuildApp, SignInNeedsAClientIdAndOnlyThenOpensTheSecretStore) {
    kavelon_base::TempDir dir;
    auto backend = std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    int opened = 0;
    const std::vector<std::string> args{"kavelon"};
    // The secret store is passed as a function that opens it, so the counter can tell whether the
    // build asked for it at all.
    kavelon_desktop::StartupInputs inputs{args, env({}), dir / "data", dir.path(), nullptr,
                                          [&]() -> std::shared_ptr<kavelon_auth::SecretBackend> {
                                              ++opened;
                                              return backend;
                                          }};
    EXPECT_FALSE(kavelon_desktop::build_app(inputs).app->backends.auth);
    EXPECT_EQ(opened, 0);
    // Only the environment changes; data folder and opener stay the same, so the client id alone
    // accounts for the difference in the second build.
    inputs.env = env({{"KAVELON_CLIENT_ID", "client"}});
    auto built = kavelon_desktop::build_app(inputs);
    EXPECT_TRUE(built.app->backends.auth);
    EXPECT_EQ(opened, 1);
    // The Disk source, the albums and the deletion review come with it.
    EXPECT_TRUE(built.app->backends.disk_source);
    EXPECT_TRUE(built.app->backends.album);
    EXPECT_TRUE(built.app->backends.deletion);
    // The build itself has already written a device id into the secret store, before any sign-in.
    EXPECT_TRUE(backend->entry("device-id"));
}

TEST(BuildApp, TheCatalogueStandsBehindTagsEditsKeysAndMarks) {
    i18n::set_current_lang(i18n::Lang::En);
    kavelon_base::TempDir dir;
    const std::vector<std::string> args{"kavelon"};
    const kavelon_desktop::StartupInputs inputs{args, env({{"LANG", "en_US.UTF-8"}}), dir / "data", dir.path(), nullptr};
    {
        // The first program is gone at the end of this block, so whatever the second one knows has
        // come from the data folder.
        auto built = kavelon_desktop::build_app(inputs);
        auto& app = *built.app;
        EXPECT_TRUE(app.catalogue.tags.has_backend());
        EXPECT_TRUE(app.catalogue.edits.has_backend());
        EXPECT_TRUE(app.catalogue.marks.has_store());
        ASSERT_TRUE(app.backends.photo_keys);
        ASSERT_TRUE(app.catalogue.tags.create_tag("Keep", {}).has_value());
        app.catalogue.marks.toggle_reject(kavelon_domain::PhotoId("local:x"));
        EXPECT_EQ(app.chrome.status, "In the trash queue: 1");
    }
    auto built = kavelon_desktop::build_app(inputs);
    auto& app = *built.app;
    EXPECT_TRUE(app.catalogue.tags.catalog().find_by_name("Keep")) << "loaded when attached";
    EXPECT_TRUE(app.catalogue.marks.panel().queue.empty()) << "the marks wait for the first frame's read";
    kavelon_ui::HeadlessUi ui;
    ui.frame([&] { app.ui(ui); });
    EXPECT_TRUE(app.catalogue.marks.is_marked(kavelon_domain::PhotoId("local:x")));
    i18n::set_current_lang(i18n::Lang::Ru);
}

}  // namespace

TEST(BuildApp, DeliveryIsAttachedWithOrWithoutACatalogueAndTheNewestSessionLoggedOnce) {
    kavelon_base::TempDir dir;
    {
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir / "data");
        // The key's first seven characters become the session's code: "ABC-DEF-9" gives "ABC-DEF",
        // the form seen in the log line. Creation times 5 and 9 make the second session the
        // newest.
        for (const auto& [key, created, status] : {std::tuple{"OLD-OLD-5", 5, "expired"}, std::tuple{"ABC-DEF-9", 9, "completed"}}) {
            ASSERT_TRUE(store->save_delivery_snapshot({key, std::string(key).substr(0, 7), created, 1800, status, "{\"items\":[]}"}));
        }
    }
    const std::vector<std::string> args{"kavelon"};
    std::vector<std::string> lines;
    {
        kavelon_log::LogCapture log;
        auto built = kavelon_desktop::build_app({args, env({}), dir / "data", dir.path(), nullptr});
        EXPECT_TRUE(built.app->backends.delivery);
        for (const auto& r : log.records()) {
            // The build may log other things as well; only the history lines are counted.
            if (r.message.starts_with("delivery history")) lines.push_back(r.message);
        }
    }
    // Two sessions are stored but a single line is expected. The ASSERT also keeps lines[0] below
    // from reading an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    // The saved snapshot has an empty item list, hence the zeros.
    EXPECT_EQ(lines[0],
              "delivery history: session ABC-DEF, completed, created at 9, delivered 0 of 0 items, 0 bytes, 0 attempts");

    std::ofstream(dir / "broken") << "a file where the data folder should be";
    auto without = kavelon_desktop::build_app({args, env({}), dir / "broken", dir.path(), nullptr});
    EXPECT_TRUE(without.app->backends.delivery) << "delivery works without a history";
}
