/*
 * Runs real export jobs in a temporary folder and checks both the report and the files left on
 * disk. Most tests build a job from the fixture's photos and call run_copy directly; the session
 * tests start the same work on a worker and poll for its report. A hook called just before a file
 * is put in place lets a test create a rival file, cancel or throw at that moment. Throughout,
 * files already in the destination must stay as they were.
 */
#include "kavelon_export/routing_copy.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_export/new_file.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "support.hpp"

namespace export_test {
namespace {

using kavelon_export::RoutingCopyItem;
using kavelon_export::RoutingCopyJob;
using kavelon_export::RoutingCopyReport;
using kavelon_export::RoutingCopySession;

// The flag is never set, so the job runs to its end on the calling thread.
RoutingCopyReport run(const RoutingCopyJob& job) {
    std::atomic<bool> cancel{false};
    return kavelon_export::routing::run_copy(job, cancel);
}

// Polls up to 2000 times with 5 ms between, so it waits at least ten seconds before it fails. A
// session hands its report out once, so a caller must keep the value returned here.
RoutingCopyReport wait_for(RoutingCopySession& session) {
    for (int i = 0; i < 2000; ++i) {
        if (auto report = session.poll()) return *report;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no report";
    return {};
}

// Gives the text stored in the link, not the file it leads to, so that relative links can be told
// from absolute ones. readlink adds no ending zero, so the string is built from the returned
// length. A failure, such as a path that is no link, gives an empty string.
std::string readlink_text(const fs::path& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

class RoutingCopy : public RemoteSourceTest {
protected:
    void SetUp() override {
        RemoteSourceTest::SetUp();
        i18n::set_current_lang(i18n::Lang::En);
        write_bytes(photos / "2024" / "IMG_1.jpg", small_jpeg(8, 6));
        write_bytes(photos / "IMG_2.jpg", small_jpeg(6, 8));
    }
    void TearDown() override {
        // The hook is global and the tests' lambdas capture their local variables by reference, so
        // it must be cleared before another test can call it.
        kavelon_export::testing::set_before_place({});
        i18n::set_current_lang(i18n::Lang::Ru);
        RemoteSourceTest::TearDown();
    }
    // Makes an item for an unedited original. The file need not exist, which one test uses to ask
    // for a deleted photo.
    RoutingCopyItem local(const std::string& rel, std::string dir = "") const {
        return {(photos / rel).string(), fs::path(rel).filename().string(), std::move(dir), std::nullopt, true};
    }
    RoutingCopyJob job(std::vector<RoutingCopyItem> items, bool links = false) const {
        return {std::move(items), dest, photos, links, 92};
    }

    // Must stay above photos and dest: members are initialised in the order they are declared, and
    // both paths are built from it.
    kavelon_base::TempDir tmp;
    fs::path photos = tmp / "photos";
    fs::path dest = tmp / "dest";
};

TEST_F(RoutingCopy, RelativeLinksResolveAndASecondRunKeepsThem) {
    const auto links = job({local("2024/IMG_1.jpg", "sorted/Family"), local("IMG_2.jpg", "")}, true);
    const RoutingCopyReport first = run(links);
    EXPECT_TRUE(first.errors.empty()) << first.errors[0];
    EXPECT_EQ(first.linked, 2u);
    // The reported folder is that of the first item, not the top of the destination.
    EXPECT_EQ(first.folder, dest / "sorted/Family");
    // The link sits three folders below the temporary folder (dest, sorted, Family), so it climbs
    // three levels before going down into photos. The link in dest itself climbs one.
    EXPECT_EQ(readlink_text(dest / "sorted/Family/IMG_1.jpg"), "../../../photos/2024/IMG_1.jpg");
    EXPECT_EQ(readlink_text(dest / "IMG_2.jpg"), "../photos/IMG_2.jpg");
    EXPECT_EQ(fs::canonical(dest / "sorted/Family/IMG_1.jpg"), fs::canonical(photos / "2024/IMG_1.jpg"));

    const RoutingCopyReport second = run(links);
    EXPECT_EQ(second.existing, 2u);
    EXPECT_EQ(second.linked + second.copied, 0u);

    // A dangling link counts as there.
    fs::remove(photos / "IMG_2.jpg");
    write_bytes(photos / "IMG_3.jpg", small_jpeg());
    // The source photo does exist here, so only the dangling link stands in the way. A check that
    // follows links would see no file and try to place one.
    fs::create_symlink("nowhere.jpg", dest / "IMG_3.jpg");
    EXPECT_EQ(run(job({local("IMG_3.jpg")}, true)).existing, 1u);
    EXPECT_EQ(readlink_text(dest / "IMG_3.jpg"), "nowhere.jpg");
}

TEST_F(RoutingCopy, CopiesNeverOverwrite) {
    write_text(dest / "IMG_2.jpg", "a different file");
    const RoutingCopyReport report = run(job({local("IMG_2.jpg"), local("2024/IMG_1.jpg", "a/b")}));
    EXPECT_EQ(report.existing, 1u);
    EXPECT_EQ(report.copied, 1u);
    // The first item was already there and nothing was written for it, yet its folder is still the
    // one reported.
    EXPECT_EQ(report.folder, dest);
    // The 16 bytes are the length of "a different file", so the older file was not replaced.
    EXPECT_EQ(read_bytes(dest / "IMG_2.jpg").size(), 16u);
    EXPECT_EQ(read_bytes(dest / "a/b/IMG_1.jpg"), read_bytes(photos / "2024/IMG_1.jpg"));
    EXPECT_FALSE(fs::exists(dest / "a/b/IMG_1.jpg.part"));
}

// "photos-old" begins with the same letters as "photos", so a plain text prefix check would take
// its file as inside. It has a recipe too, but is counted once and gives neither a copy nor an
// edited file.
TEST_F(RoutingCopy, OutsideDeletedAndUnsafeNames) {
    write_bytes(tmp / "photos-old" / "old.jpg", small_jpeg());
    RoutingCopyItem sibling{(tmp / "photos-old/old.jpg").string(), "old.jpg", "", kavelon_domain::EditRecipe{}, true};
    RoutingCopyItem deleted = local("gone.jpg");
    RoutingCopyItem escaping = local("IMG_2.jpg", "../../etc");
    escaping.name = "..";
    const RoutingCopyReport report = run(job({sibling, deleted, escaping}));
    EXPECT_EQ(report.outside, 1u);
    // One deleted photo gives one error line with its path, and the items after it are still
    // handled.
    EXPECT_EQ(report.errors, std::vector<std::string>{kavelon_domain::source::display_path(photos / "gone.jpg")});
    EXPECT_EQ(report.copied, 1u);
    // The ".." pieces of the folder are dropped, leaving "etc" below dest, and the name ".."
    // becomes "photo".
    EXPECT_TRUE(fs::exists(dest / "etc" / "photo"));
    EXPECT_FALSE(fs::exists(tmp / "etc"));
    EXPECT_FALSE(fs::exists(dest / "old.jpg") || fs::exists(dest / "old_ed.jpg"));
}

// With the photo folder as destination, the target is the source file itself. The empty report
// shows that this is not even counted as already existing.
TEST_F(RoutingCopy, TheSourceFileItselfIsLeftAlone) {
    RoutingCopyJob same = job({local("IMG_2.jpg")});
    same.root = photos;
    EXPECT_EQ(run(same), RoutingCopyReport{});
}

// A plain file stands where a parent folder is needed, so no item could succeed. Two items still
// give one line, which starts with the root's path.
TEST_F(RoutingCopy, RootThatCannotBeMadeGivesOneLine) {
    write_text(tmp / "plain", "file");
    RoutingCopyJob blocked = job({local("IMG_2.jpg"), local("2024/IMG_1.jpg")});
    blocked.root = tmp / "plain" / "dest";
    const RoutingCopyReport report = run(blocked);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.errors[0].starts_with(kavelon_domain::source::display_path(blocked.root) + ": "))
        << report.errors[0];
    EXPECT_EQ(report.copied + report.existing + report.linked + report.edited, 0u);
}

// Links are asked for but neither item can be one: an edited version has to be written as a new
// file, and a remote photo has no local file to point at. The remote item has a recipe as well, so
// it gives a copy and an edited file, which makes two edited and one copied in all.
TEST_F(RoutingCopy, EditedOnlyAndRemoteItemsAreCopiedNotLinked) {
    kavelon_domain::EditRecipe recipe;
    recipe.rotation_quarters = 1;
    RoutingCopyItem edited_only = local("IMG_2.jpg");
    edited_only.original = false;
    edited_only.recipe = recipe;
    resolver->originals["yadisk://disk/Фото/r.jpg"] = small_jpeg(4, 4);
    RoutingCopyItem remote{"yadisk://disk/Фото/r.jpg", "../r.jpg", "cloud", recipe, true};
    RoutingCopyJob both = job({edited_only, remote}, true);
    const RoutingCopyReport report = run(both);
    EXPECT_TRUE(report.errors.empty()) << report.errors[0];
    EXPECT_EQ(report.edited, 2u);
    EXPECT_EQ(report.copied, 1u);
    EXPECT_EQ(report.linked, 0u);
    EXPECT_FALSE(fs::exists(dest / "IMG_2.jpg"));
    EXPECT_TRUE(fs::is_regular_file(dest / "IMG_2_ed.jpg"));
    // is_symlink looks at the entry itself, while is_regular_file above would also accept a link
    // to a regular file.
    EXPECT_FALSE(fs::is_symlink(dest / "cloud/r.jpg"));
    EXPECT_EQ(read_bytes(dest / "cloud/r.jpg"), resolver->originals["yadisk://disk/Фото/r.jpg"]);
    EXPECT_TRUE(fs::exists(dest / "cloud/r_ed.jpg"));
    // Again: everything is there already.
    EXPECT_EQ(run(both).existing, 3u);
}

// The hook writes the target after the job has found the name free, so a check made earlier is not
// enough: placing the file must itself refuse to replace one. The late file keeps its 5 bytes and
// counts as existing, not as an error.
TEST_F(RoutingCopy, ATargetThatAppearsBeforePlacingIsKept) {
    int calls = 0;
    kavelon_export::testing::set_before_place([&](const fs::path& target) {
        ++calls;
        write_text(target, "raced");
    });
    const RoutingCopyReport report = run(job({local("IMG_2.jpg")}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(report.existing, 1u);
    EXPECT_EQ(report.copied, 0u);
    EXPECT_EQ(report.folder, dest);
    EXPECT_EQ(read_bytes(dest / "IMG_2.jpg").size(), 5u);
    EXPECT_FALSE(fs::exists(dest / "IMG_2.jpg.part"));
}

// A file the user has named like a partial download must be neither used as a temporary file nor
// removed. Its 9 bytes are still there after both copies.
TEST_F(RoutingCopy, AFileOfTheSuffixedNameIsLeftAlone) {
    write_text(dest / "IMG_2.jpg.part", "user data");
    const RoutingCopyReport report = run(job({local("IMG_2.jpg"), local("2024/IMG_1.jpg")}));
    EXPECT_TRUE(report.errors.empty()) << report.errors[0];
    EXPECT_EQ(report.copied, 2u);
    EXPECT_EQ(read_bytes(dest / "IMG_2.jpg.part").size(), 9u);
    EXPECT_EQ(read_bytes(dest / "IMG_2.jpg"), read_bytes(photos / "IMG_2.jpg"));
}

// A name of 255 bytes is the longest that common Linux file systems take. The edited case starts
// at 252 bytes and reaches 255 with "_ed". A temporary name made by adding a suffix to the target
// would be too long, so these copies would fail.
TEST_F(RoutingCopy, TheLongestNamesAFolderTakesAreCopiedAndEdited) {
    const std::string longest = std::string(251, 'L') + ".jpg";  // 255 bytes
    const std::string edited = std::string(248, 'E') + ".jpg";   // its copy's name is 255 bytes
    write_bytes(photos / longest, small_jpeg(6, 8));
    write_bytes(photos / edited, small_jpeg(6, 8));
    RoutingCopyItem with_recipe = local(edited);
    with_recipe.recipe = kavelon_domain::EditRecipe{};
    resolver->originals["yadisk://disk/r.jpg"] = small_jpeg(4, 4);
    const RoutingCopyItem remote{"yadisk://disk/r.jpg", std::string(251, 'R') + ".jpg", "", std::nullopt, true};
    const RoutingCopyReport report = run(job({local(longest), with_recipe, remote}));
    EXPECT_TRUE(report.errors.empty()) << report.errors[0];
    EXPECT_EQ(report.copied, 3u);
    EXPECT_EQ(report.edited, 1u);
    EXPECT_EQ(read_bytes(dest / longest), read_bytes(photos / longest));
    EXPECT_EQ(read_bytes(dest / remote.name), resolver->originals["yadisk://disk/r.jpg"]);
    EXPECT_TRUE(fs::is_regular_file(dest / (std::string(248, 'E') + "_ed.jpg")));
    // Four entries: three copies and one edited file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 4);  // no temporary left
}

// Follows the whole path from scan to plan to worker. The report can be taken once: afterwards the
// session is finished and poll gives nothing.
TEST_F(RoutingCopy, SessionFromAPlannedScanReportsOnce) {
    const auto gallery = scanned_gallery(photos);
    kavelon_export::ExportSource source;
    source.gallery = &gallery;
    source.layout.by_tags = true;
    source.layout.root = "print";
    std::vector<kavelon_domain::PhotoId> ids;
    for (const auto& item : gallery.items) ids.push_back(item.id);
    auto preview = kavelon_export::plan_export_in_mode(source, ids, kavelon_settings::ExportMode::Originals);
    ASSERT_TRUE(preview);
    // The job gets its own copy of the planned items, and the session works from that.
    RoutingCopySession session = RoutingCopySession::spawn(job(preview->items), nullptr);
    EXPECT_FALSE(session.remote());
    const RoutingCopyReport report = wait_for(session);
    EXPECT_EQ(report.copied, 1u) << "the scan lists the top folder only";
    EXPECT_TRUE(fs::exists(dest / "print" / "IMG_2.jpg"));
    EXPECT_TRUE(session.finished());
    EXPECT_FALSE(session.poll());

    RoutingCopySession remote = RoutingCopySession::spawn(
        job({{"yadisk://a.jpg", "a.jpg", "", std::nullopt, true}}), nullptr);
    EXPECT_TRUE(remote.remote());
    EXPECT_EQ(wait_for(remote).errors, std::vector<std::string>{"a.jpg: not found"});
}

TEST_F(RoutingCopy, CancelDuringTheThirdItemFinishesIt) {
    std::vector<RoutingCopyItem> items;
    for (int i = 0; i < 10; ++i) {
        write_bytes(photos / ("n" + std::to_string(i) + ".jpg"), small_jpeg());
        items.push_back(local("n" + std::to_string(i) + ".jpg"));
    }
    std::atomic<bool> cancel{false};
    int placing = 0;
    kavelon_export::testing::set_before_place([&](const fs::path&) {
        // The flag is raised while n2.jpg, the third item, is about to be placed. That file is
        // still completed and n3.jpg is not begun, so a cancel leaves whole files and no
        // half-written one.
        if (++placing == 3) cancel = true;
    });
    const RoutingCopyReport report = kavelon_export::routing::run_copy(job(items), cancel);
    EXPECT_EQ(report.copied, 3u);
    EXPECT_TRUE(fs::exists(dest / "n2.jpg"));
    EXPECT_FALSE(fs::exists(dest / "n3.jpg"));
}

// Covers two ways to lose the worker: it never starts, or it ends by an exception. Both must give
// one report with a single error line, no counts and no folder, and then nothing more, so that a
// caller who polls is not left waiting.
TEST_F(RoutingCopy, AVanishedWorkerIsReportedOnce) {
    const auto expect_lost = [](RoutingCopySession& session) {
        const RoutingCopyReport report = wait_for(session);
        EXPECT_EQ(report.errors, std::vector<std::string>{"The export ended unexpectedly"});
        EXPECT_EQ(report.copied + report.existing, 0u);
        EXPECT_FALSE(report.folder);
        EXPECT_FALSE(session.poll());
    };
    kavelon_base::worker::testing::refuse_next_spawns(1);
    RoutingCopySession refused = RoutingCopySession::spawn(job({local("IMG_2.jpg")}), nullptr);
    expect_lost(refused);

    // The exception is thrown at the moment of placing, inside the worker. It must end up as the
    // general message and not bring the program down.
    kavelon_export::testing::set_before_place([](const fs::path&) { throw std::runtime_error("boom"); });
    RoutingCopySession thrown = RoutingCopySession::spawn(job({local("IMG_2.jpg")}), nullptr);
    expect_lost(thrown);
}

}  // namespace
}  // namespace export_test
