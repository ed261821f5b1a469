/*
 * Checks how albums are made from chosen frames: by copying on a disk held in memory, by making a
 * real folder in a temporary directory, and through the panel that validates the fields and starts
 * a worker. Background work is queued in HeldJobs until a test runs or drops it, so the state
 * before an answer, after it and without one can each be checked. The panel tests put a scripted
 * backend in place of the copying one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "disk_fakes.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/album_backend.hpp"
#include "kavelon_tags/album_panel.hpp"
#include "kavelon_tags/local_album.hpp"

namespace {

using kavelon_domain::AlbumName;
using kavelon_domain::Timestamp;
using kavelon_tags::AlbumFrame;
using kavelon_tags::AlbumOutcome;
using kavelon_tags::AlbumPanel;
using kavelon_tags::DesktopAlbum;
using kavelon_tags::LocalAlbumDraft;
using tags_test::disk_path;
using tags_test::HeldJobs;
using tags_test::MemoryDisk;
using tags_test::version;

// The expected messages in derived tests are English, so the language is set before each test.
// TearDown sets Russian whatever was set before, which is what a later test without this fixture
// starts from.
class English : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

AlbumFrame frame(const std::string& path, std::optional<kavelon_domain::ResourceVersion> v) {
    return AlbumFrame{disk_path(path), std::move(v)};
}

// Joins path and error, so one list comparison checks which frames failed, why and in what order.
std::vector<std::string> failed_paths(const AlbumOutcome& outcome) {
    std::vector<std::string> out;
    for (const auto& f : outcome.failures) out.push_back(f.path.text() + ": " + f.error);
    return out;
}

// GoogleTest builds a new fixture for each test, so the disk starts without files from another
// test. It is shared with the album, which lets a test prepare files and read back the calls made.
// The disk has to be declared before the album, whose initialiser uses it.
class DiskAlbum : public English {
protected:
    std::shared_ptr<MemoryDisk> disk = std::make_shared<MemoryDisk>();
    DesktopAlbum album{disk};
    AlbumName name = *AlbumName::parse("2026-09-20");
};

TEST_F(DiskAlbum, CopiesEachFrameUnderItsNameIntoTheNewFolder) {
    disk->files = {{"/Photos/a.jpg", version(10, "aa")}, {"/Photos/b.jpg", version(20, "bb")}};
    const std::vector<AlbumFrame> frames{frame("/Photos/a.jpg", version(10, "aa")),
                                         frame("/Photos/b.jpg", version(20, "bb"))};
    const auto outcome = album.create_album(name, disk_path("/Albums"), frames);
    // The streamed text is evaluated only when the check fails, so error() is read only when there
    // is an error.
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->album, disk_path("/Albums/2026-09-20"));
    EXPECT_EQ(outcome->copied, 2u);
    EXPECT_TRUE(outcome->failures.empty());
    // The whole log is compared: the folder has to be made before the first copy, the copies
    // follow the order of the frames, and one extra recorded call would fail the test.
    EXPECT_EQ(disk->recorded(), (std::vector<std::string>{
                                    "mkdir /Albums/2026-09-20",
                                    "copy /Photos/a.jpg -> /Albums/2026-09-20/a.jpg",
                                    "copy /Photos/b.jpg -> /Albums/2026-09-20/b.jpg",
                                }));
    // The Disk root as the folder: no doubled separator.
    const auto at_root = album.create_album(name, disk_path("/"), {});
    ASSERT_TRUE(at_root.has_value());
    EXPECT_EQ(at_root->album, disk_path("/2026-09-20"));
}

TEST_F(DiskAlbum, TwoFramesWithOneNameNeverLoseOneSilently) {
    disk->files = {{"/A/IMG_1.jpg", version(10, "aa")}, {"/B/IMG_1.jpg", version(11, "bb")}};
    const std::vector<AlbumFrame> frames{frame("/A/IMG_1.jpg", version(10, "aa")),
                                         frame("/B/IMG_1.jpg", version(11, "bb"))};
    // Both frames lead to /2026-09-20/IMG_1.jpg. The first takes the name; the second has another
    // version and is reported instead of replacing it.
    const auto outcome = album.create_album(name, disk_path("/"), frames);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->copied, 1u);
    EXPECT_EQ(failed_paths(*outcome),
              (std::vector<std::string>{"/B/IMG_1.jpg: a file named “IMG_1.jpg” is already in the album"}));
    EXPECT_EQ(disk->files.at("/2026-09-20/IMG_1.jpg"), version(10, "aa"));
}

TEST_F(DiskAlbum, FilesAlreadyThereCountAsCopiedOnlyWhenTheyAreTheSameFile) {
    // A first attempt left a.jpg; a stranger's c.jpg and a d.jpg without a
    // digest hold names of frames too.
    disk->folders.insert("/2026-09-20");
    // Frame c agrees with the file in the album in the first version value, 30, but not in the
    // digest. Frame d agrees in everything given, yet with no digest on either side that does not
    // prove the same content, so both are refused.
    disk->files = {{"/P/a.jpg", version(10, "aa")},
                   {"/P/b.jpg", version(20, "bb")},
                   {"/P/c.jpg", version(30, "cc")},
                   {"/P/d.jpg", version(40, nullptr)},
                   {"/2026-09-20/a.jpg", version(10, "aa")},
                   {"/2026-09-20/c.jpg", version(30, "other")},
                   {"/2026-09-20/d.jpg", version(40, nullptr)}};
    const std::vector<AlbumFrame> frames{
        frame("/P/a.jpg", version(10, "aa")), frame("/P/b.jpg", version(20, "bb")),
        frame("/P/c.jpg", version(30, "cc")), frame("/P/d.jpg", version(40, nullptr))};
    const auto outcome = album.create_album(name, disk_path("/"), frames);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->copied, 2u);  // a was there, b copied
    EXPECT_EQ(failed_paths(*outcome), (std::vector<std::string>{
                                          "/P/c.jpg: a file named “c.jpg” is already in the album",
                                          "/P/d.jpg: a file named “d.jpg” is already in the album",
                                      }));
    EXPECT_EQ(disk->files.at("/2026-09-20/c.jpg"), version(30, "other")) << "a file was overwritten";
    // The outcome counts two as copied, but only b needs a copy call. Repeating an attempt
    // therefore does not copy again what is already there.
    const auto calls = disk->recorded();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("copy"); }),
        1);
}

TEST_F(DiskAlbum, FailedCopiesAreNamedAndTheRestGoOn) {
    disk->files = {{"/P/a.jpg", version(1, "a")}, {"/P/b.jpg", version(2, "b")}};
    // The failure is tied to the source path, so it hits the first frame and shows that the loop
    // goes on to the second. The frames carry no version, which does not stop b from being copied.
    disk->fail_copy["/P/a.jpg"] = "quota exceeded";
    const std::vector<AlbumFrame> frames{frame("/P/a.jpg", std::nullopt), frame("/P/b.jpg", std::nullopt)};
    const auto outcome = album.create_album(name, disk_path("/"), frames);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->copied, 1u);
    EXPECT_EQ(failed_paths(*outcome), (std::vector<std::string>{"/P/a.jpg: quota exceeded"}));
}

TEST_F(DiskAlbum, FolderOrListingFailuresEndTheWholeAttempt) {
    disk->files = {{"/P/a.jpg", version(1, "a")}};
    const std::vector<AlbumFrame> frames{frame("/P/a.jpg", std::nullopt)};
    // An error in making the folder or in listing it is returned in place of an outcome, not as an
    // entry in failures, because it concerns no single frame.
    disk->fail_create = "no session";
    EXPECT_EQ(album.create_album(name, disk_path("/"), frames).error(), "no session");
    // Creation has to work again, or the second attempt would stop there and never reach the
    // listing.
    disk->fail_create.reset();
    disk->fail_list = "listing broke";
    EXPECT_EQ(album.create_album(name, disk_path("/"), frames).error(), "listing broke");
    // The folder could be made in the second attempt, but without a listing the taken names are
    // unknown, so nothing is copied.
    EXPECT_FALSE(disk->files.contains("/2026-09-20/a.jpg"));
}

TEST(AlbumDayName, DaysRoundTowardsThePastAroundTheEpoch) {
    // Integer division in C++ truncates towards zero: -1 / 86400 is 0 and would give 1970-01-01.
    // Rounding down gives day -1, 1969-12-31. Likewise -86400 is exactly day -1, while -86401
    // already belongs to day -2. The last cases cover a leap day in a century year and a year that
    // needs padding to four digits.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01"},         {86399, "1970-01-01"},
        {86400, "1970-01-02"},     {-1, "1969-12-31"},
        {-86400, "1969-12-31"},    {-86401, "1969-12-30"},
        {-31536000, "1969-01-01"}, {1789862400, "2026-09-20"},
        {951782400, "2000-02-29"}, {-62135596800, "0001-01-01"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(kavelon_tags::album_day_name(Timestamp(seconds)), text) << seconds;
    }
}

TEST(LocalAlbumDraft, DestinationNeedsAValidNameAndAnAbsoluteParent) {
    struct Case {
        const char* name;
        const char* parent;
        std::optional<const char*> destination;
    };
    // Blanks around both fields are dropped and a trailing slash on the parent is not doubled. The
    // tilde is not expanded, so "~/Albums" counts as relative and is refused like "Albums". A name
    // has to be a single path component: "..", "." and "a/b" would lead somewhere other than a new
    // folder directly in the parent.
    const Case cases[] = {
        {"2026-09-20", "/home/me/Albums", "/home/me/Albums/2026-09-20"},
        {"  Trip  ", "  /home/me/Albums/  ", "/home/me/Albums/Trip"},
        {"Trip", "/", "/Trip"},
        {"Trip", "Albums", std::nullopt},  // relative to wherever the program runs
        {"Trip", "./Albums", std::nullopt},
        {"Trip", "~/Albums", std::nullopt},
        {"Trip", "   ", std::nullopt},
        {"Trip", "", std::nullopt},
        {"..", "/home", std::nullopt},
        {".", "/home", std::nullopt},
        {"a/b", "/home", std::nullopt},
        {"  ", "/home", std::nullopt},
        {"a\tb", "/home", std::nullopt},
    };
    for (const Case& c : cases) {
        const LocalAlbumDraft draft{c.name, c.parent, {}, true};
        const auto got = draft.destination();
        // The same parent with a NUL would reach the folder before it.
        const LocalAlbumDraft cut{c.name, std::string(c.parent) + std::string("\0/x", 3), {}, true};
        EXPECT_FALSE(cut.destination().has_value()) << c.name << " in " << c.parent;
        if (c.destination) {
            ASSERT_TRUE(got.has_value()) << c.name << " in " << c.parent;
            EXPECT_EQ(got->string(), *c.destination);
        } else {
            EXPECT_FALSE(got.has_value()) << c.name << " in " << c.parent << " gave " << got->string();
        }
    }
}

TEST(AlbumFolderMaker, MakesMissingParentsAcceptsAnExistingFolderAndReportsAFileInTheWay) {
    kavelon_base::TempDir dir;
    HeldJobs jobs;
    kavelon_tags::AlbumFolderMaker maker(jobs.spawn());
    int repaints = 0;
    const auto nested = dir.path() / "not" / "yet" / "Trip";
    maker.begin(nested, [&] { ++repaints; });
    // The job is still queued, so the maker is running and has no answer yet.
    EXPECT_TRUE(maker.running());
    maker.begin(dir.path() / "other", {});  // ignored while one runs
    EXPECT_FALSE(maker.poll().has_value());
    jobs.run_all();
    auto made = maker.poll();
    ASSERT_TRUE(made.has_value());
    // The answer has two layers: the outer one says whether an answer has arrived, the inner one
    // whether the folder was made or which error came instead.
    ASSERT_TRUE(made->has_value()) << made->error();
    EXPECT_EQ(**made, nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // The second begin was dropped, not put off until the first was done.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "other"));
    EXPECT_EQ(repaints, 1);

    maker.begin(nested, {});
    jobs.run_all();
    EXPECT_TRUE(maker.poll()->has_value()) << "an existing folder is a folder made";

    // The stream is a temporary, closed at the end of this statement, so the file is on disk
    // before the next job runs.
    std::ofstream(dir.path() / "file") << "x";
    maker.begin(dir.path() / "file", {});
    jobs.run_all();
    EXPECT_FALSE(maker.poll()->has_value());
    // Here the file stands where a parent folder is needed, so the failure comes from a path
    // component and not from the target itself.
    maker.begin(dir.path() / "file" / "below", {});
    jobs.run_all();
    EXPECT_FALSE(maker.poll()->has_value());
}

TEST(AlbumFolderMaker, AWorkerThatNeverRanAnswersNoResponseAndForgetDropsTheAnswer) {
    kavelon_base::TempDir dir;
    HeldJobs jobs;
    kavelon_tags::AlbumFolderMaker maker(jobs.spawn());
    maker.begin(dir.path() / "a", {});
    // The job is destroyed without having run. poll has to turn that into an answer holding an
    // error and end the running state; otherwise the caller would wait forever and later begins
    // would be ignored.
    jobs.drop_all();
    const auto lost = maker.poll();
    ASSERT_TRUE(lost.has_value());
    EXPECT_FALSE(lost->has_value());
    EXPECT_FALSE(maker.running());

    maker.begin(dir.path() / "b", {});
    // Forgetting drops the answer, not the work: the job still runs and folder b exists
    // afterwards, but poll stays empty.
    maker.forget();
    jobs.run_all();
    EXPECT_FALSE(maker.poll().has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "b"));
}

// An album backend that answers what it is told to and notes its calls.
class ScriptedAlbums final : public kavelon_tags::AlbumBackend {
public:
    std::expected<AlbumOutcome, std::string> answer = AlbumOutcome{disk_path("/A/x"), 0, {}};
    std::vector<std::string> calls;
    std::optional<i18n::Lang> lang;

    std::expected<AlbumOutcome, std::string> create_album(const AlbumName& name,
                                                          const kavelon_domain::RemotePath& folder,
                                                          std::span<const AlbumFrame> frames) override {
        calls.push_back(name.text() + " in " + folder.text() + " x" + std::to_string(frames.size()));
        // Read inside the call, so it records the language in force where the work runs, not where
        // it was started.
        lang = i18n::current_lang();
        return answer;
    }
};

class AlbumPanelTest : public English {
protected:
    // Members are initialised in the order declared, so jobs has to come before the panel that
    // takes its spawner. The panel is also destroyed first.
    HeldJobs jobs;
    AlbumPanel panel{jobs.spawn()};
    std::shared_ptr<ScriptedAlbums> backend = std::make_shared<ScriptedAlbums>();
    std::vector<AlbumFrame> one{frame("/P/a.jpg", std::nullopt)};
};

TEST_F(AlbumPanelTest, RefusesBadFieldsAndMissingFramesWithTheirTexts) {
    struct Case {
        const char* folder;
        const char* name;
        bool frames;
        const char* refusal;
    };
    const Case cases[] = {
        {"Albums", "Trip", true, "Check the album name and the Disk folder."},
        {"/a/../b", "Trip", true, "Check the album name and the Disk folder."},
        {"/Albums", "..", true, "Check the album name and the Disk folder."},
        {"/Albums", "a/b", true, "Check the album name and the Disk folder."},
        {"/Albums", " ", true, "Check the album name and the Disk folder."},
        {"/Albums", "Trip", false, "Select frames for the album."},
    };
    // One panel serves all cases, so each show has to replace the folder, the frames and the name
    // left by the case before.
    for (const Case& c : cases) {
        panel.show(c.folder, c.frames ? one : std::vector<AlbumFrame>{}, c.name);
        EXPECT_FALSE(panel.can_create()) << c.folder << " " << c.name;
        // begin returns the refusal text, or nullopt when nothing was refused. The same text is
        // kept in error for the window to show.
        EXPECT_EQ(panel.begin(backend, {}), c.refusal);
        EXPECT_EQ(panel.error, c.refusal);
        EXPECT_FALSE(panel.running());
    }
    // Not one of the refused starts may have queued a job.
    EXPECT_TRUE(jobs.jobs.empty());
    panel.show("/Albums", one, "Trip");
    EXPECT_FALSE(panel.error.has_value()) << "opening clears the error";
    EXPECT_TRUE(panel.can_create());
}

TEST_F(AlbumPanelTest, OneWorkerGetsTheTrimmedNameInTheUsersLanguageAndItsAnswerArrivesOnce) {
    panel.show(" /Albums ", one, "  Trip ");
    int repaints = 0;
    EXPECT_EQ(panel.begin(backend, [&] { ++repaints; }), std::nullopt);
    EXPECT_TRUE(panel.running());
    EXPECT_FALSE(panel.can_create());
    // A start during a running one is no refusal and also returns nullopt, so only the queue
    // length shows that no second worker was added.
    EXPECT_EQ(panel.begin(backend, {}), std::nullopt);
    EXPECT_EQ(jobs.jobs.size(), 1u) << "a second worker started";
    EXPECT_FALSE(panel.poll().has_value());
    panel.open = false;  // closed while the worker runs: its answer still comes
    // A separate thread stands in for a real worker: the backend then records the language seen
    // there, not the test thread's own setting. The join lets the plain counter and the recorded
    // calls be read afterwards without a lock.
    std::thread([&] { jobs.run_all(); }).join();
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"Trip in /Albums x1"}));
    EXPECT_EQ(backend->lang, i18n::Lang::En);
    EXPECT_EQ(repaints, 1);
    // Taking the answer ends the run, so the second poll below is empty. The started name stays
    // readable after that.
    const auto got = panel.poll();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->has_value());
    EXPECT_EQ(panel.started_name(), "Trip");
    EXPECT_FALSE(panel.poll().has_value());
    EXPECT_FALSE(panel.running());
}

TEST_F(AlbumPanelTest, ErrorsAndSilentWorkersBecomeTheWindowsFailureText) {
    backend->answer = std::unexpected(std::string("no session"));
    panel.show("/", one, "Trip");
    ASSERT_EQ(panel.begin(backend, {}), std::nullopt);
    jobs.run_all();
    auto got = panel.poll();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->error(), "Failed to create the album: no session");
    EXPECT_EQ(panel.error, "Failed to create the album: no session");

    // The failed attempt kept the fields, so begin can try again without another show.
    ASSERT_EQ(panel.begin(backend, {}), std::nullopt);
    EXPECT_FALSE(panel.error.has_value()) << "a start clears the error";
    // A dropped job brings no error text of its own, so the panel supplies one behind the same
    // prefix.
    jobs.drop_all();
    got = panel.poll();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->error(), "Failed to create the album: no response from the service");
}

}  // namespace
