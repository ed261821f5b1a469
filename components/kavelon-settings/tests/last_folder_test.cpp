/*
 * Checks what the stored last folder and local root turn into when the first frame is loaded:
 * nothing, the folder alone, a restored tree, or the root with a notice. The fixture builds a
 * small directory tree on the real file system, because the outcome depends on what exists there.
 * plan() puts the two settings into the fake store, runs load_first_frame and returns its plan.
 * The store lasts for a whole test, so what one plan() call writes is still there for the next.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fake_backend.hpp"
#include "first_frame_fixture.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace {

namespace fs = std::filesystem;
namespace ks = kavelon_settings;
using Kind = ks::LastFolderPlan::Kind;

class LastFolder : public settings_test::EnglishTexts {
protected:
    void SetUp() override {
        EnglishTexts::SetUp();
        // Expected paths are compared with canonical results, so the base must itself be free of
        // symbolic links; a temporary directory may be reached through one.
        base = fs::canonical(dir.path());
        fs::create_directories(base / "photos" / "2024" / "june");
        // Shares its leading letters with "photos" without being inside it, which tells a
        // comparison by path elements from one by text prefix.
        fs::create_directories(base / "photos2");
        std::ofstream(base / "photos" / "note.txt") << "x";
        fs::create_directory_symlink(base / "photos", base / "link");
        f.fake->stored["welcome_acknowledged"] = "1";
    }
    ks::LastFolderPlan plan(const std::optional<std::string>& last, const std::optional<std::string>& root) {
        // An absent value leaves the store untouched; it does not erase a value written earlier.
        if (last) f.fake->stored["last_folder"] = *last;
        if (root) f.fake->stored["local_root"] = *root;
        ks::FirstFrameState state;
        return ks::load_first_frame(f.engine, state).last_folder;
    }
    std::string at(const char* rel) const { return (base / rel).string(); }

    kavelon_base::TempDir dir;
    fs::path base;
    settings_test::FakeEngine f;
};

TEST_F(LastFolder, NothingStoredOrABlankFolderOpensNothingAndSkipsTheRoot) {
    EXPECT_EQ(plan(std::nullopt, at("photos")).kind, Kind::Nothing);
    EXPECT_EQ(plan(std::string(" \n"), at("photos")).kind, Kind::Nothing);
    // Covers both calls above: with no usable last folder the root setting is not even read.
    EXPECT_EQ(std::ranges::count(f.fake->reads, "local_root"), 0);
}

TEST_F(LastFolder, WithoutAUsableRootTheFolderOpensAsStored) {
    for (const std::optional<std::string>& root :
         {std::optional<std::string>(), std::optional<std::string>(at("missing")),
          std::optional<std::string>(at("photos/note.txt")), std::optional<std::string>("  ")}) {
        // Without this, the round whose root is nullopt would reuse the root stored by the round
        // before.
        f.fake->stored.erase("local_root");
        const auto p = plan(at("photos/2024"), root);
        EXPECT_EQ(p.kind, Kind::OpenFolder) << root.value_or("<none>");
        EXPECT_EQ(p.folder, base / "photos" / "2024");
    }
}

TEST_F(LastFolder, AFolderInsideTheRootRestoresTheTreeOnCanonicalPaths) {
    const auto p = plan(at("link/2024/../2024/june"), at("link"));
    EXPECT_EQ(p.kind, Kind::RestoreTree);
    // The folder keeps its stored spelling, link and ".." included, while tree_root and selected
    // are resolved through the link to "photos". Path equality compares elements and does not
    // consult the disk, so the two forms really differ.
    EXPECT_EQ(p.folder, base / "link/2024/../2024/june");
    EXPECT_EQ(p.tree_root, base / "photos");
    EXPECT_EQ(p.selected, base / "photos" / "2024" / "june");
    EXPECT_TRUE(p.notice.empty());
}

TEST_F(LastFolder, TheRootItselfCountsAsInside) {
    const auto p = plan(at("photos"), " " + at("photos") + " ");
    EXPECT_EQ(p.kind, Kind::RestoreTree);
    EXPECT_EQ(p.selected, base / "photos");
}

TEST_F(LastFolder, VerbatimPrefixLeavesTheStoredFolder) {
    const auto p = plan("\\\\?\\" + at("photos/2024"), at("photos"));
    EXPECT_EQ(p.kind, Kind::RestoreTree);
    EXPECT_EQ(p.folder, base / "photos" / "2024");
}

TEST_F(LastFolder, OutsideGoneOrNotAFolderOpensTheRootWithANotice) {
    // Three ways to fail under a good root: an existing folder outside it, a missing one inside
    // it, and a regular file inside it.
    for (const char* last : {"photos2", "photos/gone", "photos/note.txt"}) {
        const auto p = plan(at(last), at("photos"));
        EXPECT_EQ(p.kind, Kind::OpenRoot) << last;
        EXPECT_EQ(p.tree_root, base / "photos");
        EXPECT_EQ(p.notice, "The last folder is unavailable: " + at(last) + " — the root was opened");
    }
}

TEST_F(LastFolder, NoticeIsInTheInterfaceLanguage) {
    // Set before plan(), because the plan carries the notice as finished text.
    i18n::set_current_lang(i18n::Lang::Ru);
    const auto p = plan(at("photos2"), at("photos"));
    EXPECT_EQ(p.notice, "Последняя папка недоступна: " + at("photos2") + " — открыт корень");
}

}  // namespace
