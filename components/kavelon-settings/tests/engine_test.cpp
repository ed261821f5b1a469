/*
 * Checks SettingsEngine at two levels. With FakeEngine and the small Picky setting, the tests see
 * which keys are asked for, what text is written and how backend and decoder errors travel through
 * load, load_optional and store. With DesktopSettings over a real SQLite file, they check that
 * values survive a reopen and that storage errors arrive as text. The last test uses
 * DesktopSettings alone, built from an open error.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "fake_backend.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_settings/app_settings.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/desktop_settings.hpp"

namespace {

using kavelon_settings::AppSettings;
using kavelon_settings::SettingsEngine;
using kavelon_settings::Theme;
using kavelon_settings::ThemeSetting;
using settings_test::FakeBackend;
using settings_test::FakeEngine;

// A setting whose decoder refuses "bad", to see the engine pass it on.
struct Picky {
    using Value = int;
    static constexpr std::string_view key = "picky";
    // No test stores a text of length 7, so a result of 7 can only be the default.
    static int default_value() { return 7; }
    static std::expected<int, std::string> decode(std::string_view text) {
        if (text == "bad") return std::unexpected(std::string("not a picky text"));
        // The value is the length of the text, the reverse of encode: abc gives 3, and 4 is
        // written as xxxx.
        return static_cast<int>(text.size());
    }
    // v must not be negative, because the cast would turn it into an enormous length.
    static std::string encode(const int& v) { return std::string(static_cast<std::size_t>(v), 'x'); }
};

TEST(SettingsEngine, WithoutABackendLoadsDefaultsAndStoresNothing) {
    const SettingsEngine engine;
    EXPECT_FALSE(engine.has_backend());
    EXPECT_EQ(engine.load<Picky>(), 7);
    // load_optional keeps an absent value apart from a default one: it succeeds with an empty
    // optional where load gives 7.
    EXPECT_EQ(engine.load_optional<Picky>().value(), std::optional<int>());
    // Without a backend, store reports success although nothing is kept.
    EXPECT_TRUE(engine.store<Picky>(3).has_value());
}

TEST(SettingsEngine, AbsentKeyGivesTheDefaultOrNothing) {
    FakeEngine f;
    EXPECT_EQ(f.engine.load<Picky>(), 7);
    EXPECT_EQ(f.engine.load_optional<Picky>().value(), std::optional<int>());
    // Both calls reached the backend, so the engine does not remember that the key was absent.
    EXPECT_EQ(f.fake->reads, (std::vector<std::string>{"picky", "picky"}));
}

TEST(SettingsEngine, StoredTextIsDecodedAndDecoderErrorsArePassedOn) {
    FakeEngine f;
    f.fake->stored["picky"] = "abc";
    EXPECT_EQ(f.engine.load<Picky>(), 3);
    EXPECT_EQ(f.engine.load_optional<Picky>().value(), std::optional<int>(3));
    f.fake->stored["picky"] = "bad";
    EXPECT_EQ(f.engine.load<Picky>().error(), "not a picky text");
    EXPECT_EQ(f.engine.load_optional<Picky>().error(), "not a picky text");
}

TEST(SettingsEngine, ReadErrorIsTheBackendsText) {
    FakeEngine f;
    // A readable value is present too, which shows that a read error is neither hidden behind the
    // default nor skipped.
    f.fake->stored["picky"] = "abc";
    f.fake->failing.insert("picky");
    EXPECT_EQ(f.engine.load<Picky>().error(), FakeBackend::error_for("picky"));
    EXPECT_EQ(f.engine.load_optional<Picky>().error(), FakeBackend::error_for("picky"));
}

TEST(SettingsEngine, StoreWritesTheEncodedTextUnderTheKeyAndPassesErrorsOn) {
    FakeEngine f;
    ASSERT_TRUE(f.engine.store<Picky>(4).has_value());
    EXPECT_EQ(f.fake->stored.at("picky"), "xxxx");
    f.fake->failing.insert("picky");
    EXPECT_EQ(f.engine.store<Picky>(2).error(), FakeBackend::error_for("picky"));
    // The fake refuses before it writes, so the text of the earlier successful store is still
    // there.
    EXPECT_EQ(f.fake->stored.at("picky"), "xxxx");
}

class DesktopSettingsTest : public ::testing::Test {
protected:
    SettingsEngine open() {
        auto store = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
        EXPECT_TRUE(store.has_value());
        return SettingsEngine(std::make_unique<kavelon_settings::DesktopSettings>(std::move(*store)));
    }
    // Lives as long as the test object, so each open() within a test finds the same file.
    kavelon_base::TempDir dir;
};

TEST_F(DesktopSettingsTest, ValuesSurviveReopeningTheCatalogue) {
    AppSettings settings;
    settings.budget = 64;
    settings.relay = true;
    {
        // The block ends the first engine, and with it the store, before the catalogue is opened
        // again.
        const SettingsEngine engine = open();
        EXPECT_EQ(engine.load_optional<ThemeSetting>().value(), std::optional<Theme>());
        ASSERT_TRUE(engine.store<ThemeSetting>(Theme::Light).has_value());
        ASSERT_TRUE(engine.store<AppSettings>(AppSettings{}).has_value());
        // The second store under the same key must replace the row written just before.
        ASSERT_TRUE(engine.store<AppSettings>(settings).has_value());
    }
    const SettingsEngine engine = open();
    EXPECT_EQ(engine.load<ThemeSetting>(), Theme::Light);
    EXPECT_EQ(engine.load<AppSettings>(), settings);
}

TEST_F(DesktopSettingsTest, StorageErrorsBecomeTheirDisplayText) {
    // Opening comes first because it creates the table that is dropped below through a second
    // connection. The engine stays open and meets the change on its next call.
    const SettingsEngine engine = open();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "cache.db").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE app_settings", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const auto read = engine.load<ThemeSetting>();
    ASSERT_FALSE(read.has_value());
    // Looks only for the table name, so the test does not depend on the rest of the message.
    EXPECT_NE(read.error().find("app_settings"), std::string::npos) << read.error();
    const auto written = engine.store<ThemeSetting>(Theme::Dark);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("app_settings"), std::string::npos) << written.error();
}

TEST(DesktopSettings, UnopenedCatalogueAnswersEveryCallWithItsOpenError) {
    kavelon_settings::DesktopSettings settings(std::unexpected(kavelon_storage::StorageError::no_data_dir()));
    const std::string open_error = "не удалось определить каталог данных kavelon";
    EXPECT_EQ(settings.get("app_theme").error(), open_error);
    EXPECT_EQ(settings.set("app_theme", "dark").error(), open_error);
    // Asked again after the failed set, to show that the open error is kept and not used up by the
    // first answer.
    EXPECT_EQ(settings.get("app_theme").error(), open_error);
}

}  // namespace
