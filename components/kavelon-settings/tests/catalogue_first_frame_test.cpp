/*
 * Runs the first-frame load against a real SQLite catalogue in a temporary directory. Each call of
 * open() plays one application start: it opens the same cache.db and hands the store to a new
 * engine. The tests write settings, let go of the store, open it again and compare the state that
 * load_first_frame fills in.
 */
#include <gtest/gtest.h>

#include "first_frame_fixture.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_settings/first_frame.hpp"
#include "kavelon_settings/write_back.hpp"

namespace {

namespace ks = kavelon_settings;

class CatalogueFirstFrame : public settings_test::EnglishTexts {
protected:
    ks::SettingsEngine open() {
        auto store = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
        // The error text is evaluated only when the check fails, which is the only case in which
        // store holds an error.
        EXPECT_TRUE(store.has_value()) << store.error().display();
        return ks::SettingsEngine(std::make_unique<ks::DesktopSettings>(std::move(*store)));
    }
    kavelon_base::TempDir dir;
};

TEST_F(CatalogueFirstFrame, EmptyCatalogueStartsFreshAndKeepsItsNewIdNextTime) {
    ks::FirstFrameState first;
    // The engine is a temporary that dies with this statement, so the catalogue is released before
    // the next open().
    const auto out = ks::load_first_frame(open(), first);
    EXPECT_EQ(out.status, std::nullopt);
    EXPECT_TRUE(first.show_welcome);
    EXPECT_FALSE(out.open_changelog);
    ASSERT_EQ(first.installation_id.size(), 32u);

    ks::FirstFrameState second;
    ks::load_first_frame(open(), second);
    // Nothing else was stored in between, so the first load itself must have saved the id it
    // generated.
    EXPECT_EQ(second.installation_id, first.installation_id);
}

TEST_F(CatalogueFirstFrame, EveryStoredTextComesBackIntoItsField) {
    auto store = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
    ASSERT_TRUE(store.has_value());
    for (const auto& [key, text] : settings_test::full_store(dir / "photos")) {
        // Writes the raw texts straight to the store, so decoding is tested without relying on the
        // encoders.
        ASSERT_TRUE((*store)->set_setting(key, text).has_value());
    }
    // This resets the unique_ptr inside the expected and so destroys the store before open()
    // reopens the file.
    store->reset();

    ks::FirstFrameState state;
    const auto out = ks::load_first_frame(open(), state);
    EXPECT_EQ(out.status, std::nullopt);
    settings_test::expect_full_state(state);
    EXPECT_EQ(out.last_folder.kind, ks::LastFolderPlan::Kind::RestoreTree);
    EXPECT_TRUE(out.open_changelog);

    ks::FirstFrameState again;
    // The first load recorded that the changelog was offered, so it opens once and not at the next
    // start.
    EXPECT_FALSE(ks::load_first_frame(open(), again).open_changelog);
}

TEST_F(CatalogueFirstFrame, WrittenBackChoicesAreWhatTheNextStartReads) {
    ks::FirstFrameState changed;
    changed.overlay.kind = kavelon_domain::OverlayKind::GoldenRatio;
    changed.gallery_ui.period = kavelon_domain::DatePeriod::for_day(2023, 12, 31);
    // Contains the separator characters of the layout text, so the root survives only if it is
    // escaped on writing.
    changed.export_layout.root = "a;b=c%d";
    changed.routing = {{"/x", "/y"}, 0};
    {
        // The engine lives only in this block; what is read afterwards comes from the file.
        // nullopt from a persist call means there is no error to report.
        const ks::SettingsEngine engine = open();
        EXPECT_EQ(ks::persist_overlay(engine, changed.overlay), std::nullopt);
        EXPECT_EQ(ks::persist_gallery_ui(engine, changed.gallery_ui), std::nullopt);
        EXPECT_EQ(ks::persist_export_layout(engine, changed.export_layout), std::nullopt);
        EXPECT_EQ(ks::persist_routing(engine, changed.routing), std::nullopt);
        EXPECT_EQ(ks::persist_similarity(engine, std::nullopt), std::nullopt);
        ks::persist_welcome_acknowledged(engine);
    }
    ks::FirstFrameState state;
    ks::load_first_frame(open(), state);
    EXPECT_EQ(state.overlay, changed.overlay);
    EXPECT_EQ(state.gallery_ui, changed.gallery_ui);
    EXPECT_EQ(state.export_layout, changed.export_layout);
    EXPECT_EQ(state.routing, changed.routing);
    EXPECT_EQ(state.similarity_threshold, std::nullopt);
    EXPECT_FALSE(state.show_welcome);
}

}  // namespace
