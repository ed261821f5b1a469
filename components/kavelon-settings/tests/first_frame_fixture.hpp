/*
 * Supplies the stored texts and the matching expectations that let one set of checks run against
 * different settings stores. A test writes the map from full_store into its store, loads the
 * first-frame state from it and hands that state to expect_full_state, so a text and its expected
 * value must be changed together. The key list fixes the order in which the loader must ask for
 * the values. EnglishTexts has to be the base of tests that compare error texts, because those are
 * worded in the current language.
 */
#pragma once
// A store holding a non-default text under every key, and the state those
// texts give, shared by the first-frame tests over the fake store and over
// a real catalogue file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace settings_test {

namespace fs = std::filesystem;

// The order is part of the contract, since tests compare it with the recorded reads one by one.
// The last two keys are read only under a condition: local_root after a last folder was found, and
// changelog_seen_version once the welcome window is out of the way. They must stay at the end,
// because the empty-store test takes just the first 21 of the 23.
inline constexpr const char* kAllKeysInReadOrder[] = {
    "overlay",        "gallery_ui",      "gallery_view",       "similarity",     "golden_mode",
    "golden_order",   "app_settings",    "welcome_acknowledged", "app_lang",     "app_theme",
    "keybindings",    "deletion_queue",  "routing_folders",    "export_layout",  "recent_folders",
    "recent_share_links", "installation_id", "pending_stats",  "pending_cameras", "pending_report",
    "last_folder",    "local_root",      "changelog_seen_version"};

// Texts for every key; the last folder lies inside the root, both real.
inline std::map<std::string, std::string> full_store(const fs::path& root) {
    // The folder must exist on disk before loading, because the restore plan is tested with a real
    // last folder under a real root. This call also creates the root itself.
    fs::create_directories(root / "day");
    // Some texts are deliberately awkward. The deletion queue names a.jpg twice and must come out
    // with two ids, the export root holds an escaped semicolon because a bare one would end the
    // field, and the export text has a line break between two fields that the reader has to
    // accept.
    return {
        {"overlay", "visible=1;kind=diagonal;color=10,20,30,40;opacity=0.2500;safe_areas=1"},
        {"gallery_ui",
         "version=3;fullscreen=1;histogram=1;exif=0;group_by_day=0;orientation=portrait;edited=unedited;period=2024-02"},
        {"gallery_view", "version=1;sort=name;dir=desc;view=list"},
        {"similarity", "version=1;enabled=1;distance=6"},
        {"golden_mode", "version=1;mode=strict"},
        {"golden_order", "version=1;order=cold"},
        {"app_settings",
         "version=11;detail=2;thumb=0;ttl=7;budget=100;cache_encoding=1;hide_rejected=1;delivery=edited;"
         "send_stats=0;send_exif=0;quality=80;frame_timing=1;hash=point;relay=1"},
        {"welcome_acknowledged", "1"},
        {"app_lang", "en"},
        {"app_theme", "dark"},
        {"keybindings", "gallery.next=Ctrl+N"},
        {"deletion_queue", R"(["local:a.jpg","local:b.jpg","local:a.jpg"])"},
        {"routing_folders", R"([["/out/a","/out/b"],1])"},
        {"export_layout",
         "version=5;by_tags=1;by_orientation=1;mode=edited;root=out%3B1;volumes=1;\ncapacity=dvd;custom_mib=0;"
         "reserve=5;vol_format=iso;for_print=1;formats=A4,10x15;dpi=600;tag_rule=first;links=1"},
        {"recent_folders", R"([["/photos/2024",1700000000]])"},
        {"recent_share_links", R"([["https://disk.yandex.ru/d/abc123",1700000001]])"},
        {"installation_id", "0123456789abcdef0123456789abcdef"},
        {"pending_stats", "1,2,3,4"},
        {"pending_cameras", "5\tCanon EOS R5\n"},
        {"pending_report", R"(["r1",[1,2,3,4],[["Nikon Z6",2]]])"},
        {"last_folder", (root / "day").string()},
        {"local_root", root.string()},
        {"changelog_seen_version", "1.506.0"},
    };
}

// Every field as the full store gives it.
inline void expect_full_state(const kavelon_settings::FirstFrameState& s) {
    namespace ks = kavelon_settings;
    namespace kd = kavelon_domain;
    // The values differ from the construction defaults where that is possible, so a field that was
    // never loaded shows up as a mismatch.
    EXPECT_TRUE(s.overlay.visible);
    EXPECT_EQ(s.overlay.kind, kd::OverlayKind::Diagonal);
    EXPECT_EQ(s.overlay.color, (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_FLOAT_EQ(s.overlay.opacity, 0.25f);
    EXPECT_TRUE(s.gallery_ui.fullscreen);
    EXPECT_FALSE(s.gallery_ui.group_by_day);
    EXPECT_EQ(s.gallery_ui.orientation, ks::OrientationFilter::Portrait);
    EXPECT_EQ(s.gallery_ui.edited, ks::EditedFilter::Unedited);
    EXPECT_EQ(s.gallery_ui.period, kd::DatePeriod::month_period(2024, 2));
    EXPECT_EQ(s.sort_spec, (kd::SortSpec{kd::SortKey::Name, kd::SortDirection::Descending}));
    EXPECT_EQ(s.view_mode, ks::GalleryViewMode::List);
    // The threshold is an optional: the stored text carries both an enabled flag and a distance,
    // and enabled=1 with distance=6 gives the value 6.
    EXPECT_EQ(s.similarity_threshold, std::optional<std::uint32_t>(6));
    EXPECT_EQ(s.golden_mode, kd::GoldenMode::Strict);
    EXPECT_EQ(s.golden_order, kd::GoldenOrder::ColdestFirst);
    EXPECT_EQ(s.app_settings.budget, 100u);
    EXPECT_EQ(s.app_settings.delivery, ks::DeliveryContent::Edited);
    EXPECT_EQ(s.app_settings.hash, kd::HashAlgorithm::PointSample);
    // The stored budget counts units of 1,048,576 bytes, so 100 becomes 104,857,600 bytes.
    EXPECT_EQ(s.cache_budget, 100u * 1'048'576u);
    EXPECT_FALSE(s.show_welcome);
    EXPECT_EQ(s.lang, i18n::Lang::En);
    EXPECT_EQ(s.theme, ks::Theme::Dark);
    EXPECT_EQ(s.key_bindings, "gallery.next=Ctrl+N");
    // The ids are copied into a vector to compare content and order at once: the stored a, b, a
    // gives a, b, with the repeat dropped and the first position kept.
    EXPECT_EQ(std::vector<kd::PhotoId>(s.deletion_queue.ids().begin(), s.deletion_queue.ids().end()),
              (std::vector<kd::PhotoId>{kd::PhotoId("local:a.jpg"), kd::PhotoId("local:b.jpg")}));
    EXPECT_EQ(s.routing, (ks::RoutingFolders{{"/out/a", "/out/b"}, 1}));
    EXPECT_EQ(s.export_layout.mode, ks::ExportMode::Edited);
    // The stored out%3B1 is unescaped only after the text has been split at semicolons, which is
    // how the root can contain one.
    EXPECT_EQ(s.export_layout.root, "out;1");
    EXPECT_EQ(s.export_layout.formats, (std::vector<std::string>{"A4", "10x15"}));
    EXPECT_EQ(s.export_layout.capacity, ks::CapacityProfile::Dvd);
    EXPECT_EQ(s.recent_folders, (std::vector<ks::RecentFolder>{{"/photos/2024", 1700000000}}));
    EXPECT_EQ(s.recent_share_links,
              (std::vector<ks::RecentShare>{{"https://disk.yandex.ru/d/abc123", 1700000001}}));
    EXPECT_EQ(s.installation_id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(s.pending_stats, (ks::UsageCounters{1, 2, 3, 4}));
    // The stored line puts the count first, then a tab, then the camera name, while the loaded map
    // is keyed by the name.
    EXPECT_EQ(s.pending_cameras.counts, (decltype(s.pending_cameras.counts){{"Canon EOS R5", 5}}));
    // This has to be a fatal check, because the next line dereferences the optional. It leaves
    // only this function, so the calling test still runs on after a failure.
    ASSERT_TRUE(s.pending_report.has_value());
    EXPECT_EQ(*s.pending_report, (ks::SealedReport{"r1", {1, 2, 3, 4}, {{"Nikon Z6", 2}}}));
}

// Sets the language before each test body and puts Russian back afterwards, whatever was current
// before. A derived fixture that overrides either method must call this one too.
class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

}  // namespace settings_test
