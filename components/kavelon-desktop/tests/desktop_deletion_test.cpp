/*
 * Moves real files to a test trash through DesktopDeletion and checks the files, the trash and the
 * .trashinfo records afterwards. A target is captured first, which notes the state of its file,
 * and trash() later compares that with what is on the disk, so the order of capture, change and
 * trash is what most tests are about. The later tests call the record functions directly: an
 * incomplete record must be written whole or the file put back. All fixture tests share one
 * TrashHome, which is reset before each test and between rows that need an empty trash.
 */
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/trash_info.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/reject_target.hpp"
#include "trash_home.hpp"

namespace {

namespace fs = std::filesystem;
using desktop_test::read_file;
using desktop_test::TrashHome;
using desktop_test::write_file;
using kavelon_desktop::DesktopDeletion;
using kavelon_domain::PhotoId;
using kavelon_domain::PhotoSource;
using kavelon_tags::RejectTarget;
using kavelon_tags::TrashFailure;
using kavelon_tags::TrashOutcome;
using Case = TrashFailure::Case;

// Notes the file's state as it is now, so call it before a change that should be noticed and after
// one that should not.
RejectTarget captured(const fs::path& file) {
    RejectTarget target{PhotoId(file.filename().string()), file.filename().string(), file, std::nullopt, std::nullopt,
                        0};
    kavelon_tags::capture_snapshot(target);
    return target;
}

TrashOutcome refused(Case c) { return TrashOutcome::failed(TrashFailure(c)); }

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    // With the error code a folder that does not exist gives an empty set instead of an exception;
    // the trash may not have been made yet when nothing was moved.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.insert(entry.path().filename().string());
    return out;
}

class DesktopTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current_lang(i18n::Lang::En);
        // GLib keeps the folders it read first. A fatal failure here stops the test body, which
        // would otherwise move files into the real user's trash.
        ASSERT_TRUE(home.in_effect()) << "GLib read its folders before the test set them; run the test alone";
        home.reset();
        // Deletion refuses a path that does not resolve to itself, so a link anywhere above the
        // photos would fail every test. The folder must exist for this, hence after the reset.
        root = fs::canonical(home.photos());
        source = kavelon_domain::LocalSource{root.string()};
    }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    TrashOutcome trash(const RejectTarget& target) {
        auto outcomes = deletion.move_to_trash(source, std::span<const RejectTarget>(&target, 1));
        EXPECT_EQ(outcomes.size(), 1u);
        // The size check does not stop the test, so an empty result must not reach front().
        return outcomes.empty() ? refused(Case::Io) : outcomes.front();
    }

    // A reference to the one shared home: what a test leaves in it is seen by the next unless it
    // is reset.
    TrashHome& home = TrashHome::get();
    fs::path root;
    PhotoSource source;
    DesktopDeletion deletion;
};

TEST_F(DesktopTrashTest, AMovedFileLandsInTheTrashWithItsOriginEncoded) {
    // A newline would split the record's line and a bare percent sign would decode wrongly:
    // "%41.jpg" written as it is would come back as "A.jpg".
    const char* names[] = {"plain.jpg", "line\nbreak.jpg", "100% crop.jpg", "пробел и ё.jpg", "%41.jpg"};
    for (const char* name : names) {
        // In an empty trash no name is taken, so the file keeps its own and can be looked up by it
        // below.
        home.reset();
        const fs::path file = root / "day 1" / name;
        write_file(file, std::string("bytes of ") + name);
        ASSERT_EQ(trash(captured(file)), TrashOutcome::moved()) << name;
        EXPECT_FALSE(fs::exists(file)) << name;
        EXPECT_EQ(read_file(home.files() / name), std::string("bytes of ") + name) << name;
        const auto info = desktop_test::trash_info(home.info() / (std::string(name) + ".trashinfo"));
        ASSERT_TRUE(info.contains("Path")) << name;
        const std::string& encoded = info.at("Path");
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
        EXPECT_EQ(desktop_test::percent_decode(encoded), file.string()) << "Path=" << encoded;
        EXPECT_TRUE(info.contains("DeletionDate")) << name;
    }
}

TEST_F(DesktopTrashTest, TwoFilesOfOneNameAreBothKept) {
    const fs::path first = root / "a" / "IMG_0001.jpg";
    const fs::path second = root / "b" / "IMG_0001.jpg";
    write_file(first, "first frame");
    write_file(second, "second frame");
    ASSERT_EQ(trash(captured(first)), TrashOutcome::moved());
    ASSERT_EQ(trash(captured(second)), TrashOutcome::moved());
    // The second file has to get another name in the trash. Which one is left to the trash, so the
    // test reads the names instead of expecting them.
    const auto trashed = names_in(home.files());
    ASSERT_EQ(trashed.size(), 2u);
    // Keyed by the decoded origin, this shows that each record belongs to the right bytes, not
    // merely that two files and two records exist.
    std::map<std::string, std::string> origin_to_content;
    for (const std::string& name : trashed) {
        const auto info = desktop_test::trash_info(home.info() / (name + ".trashinfo"));
        origin_to_content[desktop_test::percent_decode(info.at("Path")).value_or("?")] = read_file(home.files() / name);
    }
    EXPECT_EQ(origin_to_content, (std::map<std::string, std::string>{{first.string(), "first frame"},
                                                                      {second.string(), "second frame"}}));
}

TEST_F(DesktopTrashTest, AFileChangedSinceItWasMarkedIsRefusedAndStays) {
    struct Change {
        const char* what;
        std::function<void(const fs::path&)> apply;
        std::string left;  // what the file holds afterwards
    };
    // The first change keeps the size, 12 bytes before and after, so comparing sizes would miss
    // it. The last two keep the bytes, so comparing contents would miss them.
    const Change changes[] = {
        {"same size, other bytes", [](const fs::path& f) { write_file(f, "XXXXXXXXXXXX"); }, "XXXXXXXXXXXX"},
        {"grown", [](const fs::path& f) { write_file(f, "original frame, edited"); }, "original frame, edited"},
        {"only touched",
         [](const fs::path& f) {
             // The access time is left alone and the modification time moved to a fixed moment in
             // the past; the contents stay the same.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
         },
         "original fra"},
        {"replaced by a copy",
         [](const fs::path& f) {
             // The times are read before the copy takes the file's place, as the original can't be
             // asked afterwards.
             struct stat st {};
             ASSERT_EQ(::stat(f.c_str(), &st), 0);
             const fs::path copy = f.parent_path() / "copy.tmp";
             write_file(copy, read_file(f));
             // The copy now has the same bytes, size and modification time. What remains different
             // is that it is another file on the disk, and that alone must be enough to refuse it.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
             // The rename puts the copy in place of the original under the same path, as many
             // editors do when they save.
             fs::rename(copy, f);
         },
         "original fra"},
    };
    for (const Change& change : changes) {
        home.reset();
        const fs::path file = root / "frame.jpg";
        write_file(file, "original fra");
        // The order matters: captured after the change, the target would match and the file would
        // go to the trash.
        const RejectTarget target = captured(file);
        change.apply(file);
        EXPECT_EQ(trash(target), refused(Case::IdentityChanged)) << change.what;
        EXPECT_EQ(read_file(file), change.left) << change.what;
        EXPECT_TRUE(names_in(home.files()).empty()) << change.what;
    }
}

TEST_F(DesktopTrashTest, AFileOrFolderReplacedByASymlinkIsRefused) {
    const fs::path elsewhere = root / "other" / "frame.jpg";
    write_file(elsewhere, "same bytes");

    // First case: the photo itself becomes a link to a file with the same bytes.
    const fs::path file = root / "day" / "frame.jpg";
    write_file(file, "same bytes");
    const RejectTarget by_file = captured(file);
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(trash(by_file), refused(Case::IdentityChanged));

    const fs::path in_folder = root / "day2" / "frame.jpg";
    write_file(in_folder, "same bytes");
    const RejectTarget by_folder = captured(in_folder);
    // Second case: the last part of the path is still an ordinary file, but the folder above it is
    // now a link, so a look at the file alone would not notice.
    fs::rename(root / "day2", root / "day2-moved");
    fs::create_directory_symlink(root / "other", root / "day2");
    EXPECT_EQ(trash(by_folder), refused(Case::IdentityChanged)) << "the path no longer resolves to itself";

    // Neither the file behind the links nor the link itself was moved.
    EXPECT_EQ(read_file(elsewhere), "same bytes");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::exists(root / "day2-moved" / "frame.jpg"));
    EXPECT_TRUE(names_in(home.files()).empty());
}

TEST_F(DesktopTrashTest, GuardsRunInOrderAndRefuseWithoutTouchingTheFile) {
    const fs::path sibling = root.parent_path() / "photos2" / "frame.jpg";
    write_file(sibling, "sibling");
    const fs::path inside = root / "frame.jpg";
    write_file(inside, "inside");
    // There is no such file, so the capture leaves the target without a snapshot.
    RejectTarget missing{PhotoId("gone"), "gone.jpg", root / "gone.jpg", std::nullopt, std::nullopt, 0};
    kavelon_tags::capture_snapshot(missing);

    struct Row {
        std::optional<PhotoSource> source;
        RejectTarget target;
        TrashOutcome expected;
    };
    const PhotoSource share = kavelon_domain::ShareLinkSource{};
    // The snapshot is checked before the source: with neither of them the answer is
    // MissingSnapshot, and only a captured target gets as far as MissingSourceRoot. A share link
    // has no local root and counts as none. In the last row the root is the photo itself, which is
    // not inside itself.
    const Row rows[] = {
        {source, captured(sibling), refused(Case::OutsideSourceRoot)},
        {source, missing, refused(Case::MissingSnapshot)},
        {std::nullopt, missing, refused(Case::MissingSnapshot)},
        {std::nullopt, captured(inside), refused(Case::MissingSourceRoot)},
        {share, captured(inside), refused(Case::MissingSourceRoot)},
        {PhotoSource(kavelon_domain::LocalSource{(root / "frame.jpg").string()}), captured(inside),
         refused(Case::OutsideSourceRoot)},
    };
    for (const Row& row : rows) {
        const auto outcomes = deletion.move_to_trash(row.source, std::span<const RejectTarget>(&row.target, 1));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0], row.expected) << row.target.name;
    }
    // A refusal must leave the photos as they were, both outside the root and in it.
    EXPECT_EQ(read_file(sibling), "sibling");
    EXPECT_EQ(read_file(inside), "inside");
    EXPECT_TRUE(names_in(home.files()).empty());
}

TEST(DesktopTrashRoot, IsComparedByWholeComponents) {
    struct Row {
        const char* file;
        const char* root;
        bool inside;
    };
    // A plain prefix test would take /a/photos2/x.jpg for a file in /a/photos. A slash at the end
    // of the root makes no difference, and the root is not inside itself.
    const Row rows[] = {
        {"/a/photos/x.jpg", "/a/photos", true},   {"/a/photos/x.jpg", "/a/photos/", true},
        {"/a/photos2/x.jpg", "/a/photos", false}, {"/a/photos", "/a/photos", false},
        {"/a/ph/x.jpg", "/a/photos", false},      {"/a/photos/deep/x.jpg", "/a", true},
        {"/x.jpg", "/", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(kavelon_desktop::inside_root(row.file, row.root), row.inside) << row.file << " in " << row.root;
    }
}

TEST_F(DesktopTrashTest, AFileThatCannotBeTrashedStaysWithTheTrashsReason) {
    // A trash folder that cannot be made: GIO must not fall back to
    // deleting or copying.
    fs::create_directories(home.trash().parent_path());
    // A plain file stands where the trash folder should be, so the folder can't be made.
    write_file(home.trash(), "not a folder");
    const fs::path file = root / "frame.jpg";
    write_file(file, "keep me");
    const TrashOutcome outcome = trash(captured(file));
    ASSERT_FALSE(outcome.is_moved());
    EXPECT_EQ(outcome.failure()->kind(), Case::Io);
    // The reason is worded by the system, so the test asks that there is one and not what it says.
    EXPECT_FALSE(outcome.failure()->detail().empty());
    EXPECT_EQ(read_file(file), "keep me");
    // Taken away so that the trash folder can be made again by the tests that follow.
    fs::remove(home.trash());
}

TEST_F(DesktopTrashTest, EachTargetGetsItsOwnOutcomeInOrder) {
    const fs::path a = root / "a.jpg";
    const fs::path b = root / "b.jpg";
    write_file(a, "a");
    write_file(b, "b");
    // Captured as "b" and then overwritten with "B", so this target is out of date while the one
    // before it is not.
    RejectTarget changed = captured(b);
    write_file(b, "B");
    const std::vector<RejectTarget> targets{captured(a), changed};
    const auto outcomes = deletion.move_to_trash(source, targets);
    // The refusal neither stops the batch nor shifts the results: outcome i belongs to target i.
    EXPECT_EQ(outcomes, (std::vector{TrashOutcome::moved(), refused(Case::IdentityChanged)}));
    EXPECT_EQ(names_in(home.files()), std::set<std::string>{"a.jpg"});
}

TEST_F(DesktopTrashTest, ALongNameKeepsItsRecordOfWhereItCameFrom) {
    std::string cyrillic;
    // This letter takes two bytes in UTF-8, so 120 of them make 240 bytes, and 244 with the
    // extension. File name limits count bytes, not letters.
    for (int i = 0; i < 120; ++i) cyrillic += "ж";
    // The names are 240, 244 and 245 bytes long. With the ten of ".trashinfo" that makes 250, 254
    // and 255, against the usual limit of 255 for one name. The record itself just fits, but a
    // temporary name longer than it by more than 5, 1 or 0 bytes would not.
    for (const std::string& name : {std::string(236, 'n') + ".jpg", cyrillic + ".jpg", std::string(241, 'n') + ".jpg"}) {
        home.reset();
        const fs::path file = root / name;
        write_file(file, "long");
        ASSERT_EQ(trash(captured(file)), TrashOutcome::moved()) << name.size();
        EXPECT_EQ(read_file(home.files() / name), "long");
        const auto info = desktop_test::trash_info(home.info() / (name + ".trashinfo"));
        // A file can arrive in the trash while its record stays empty; without the path it could
        // not be restored.
        ASSERT_TRUE(info.contains("Path")) << name.size() << " bytes";
        EXPECT_EQ(desktop_test::percent_decode(info.at("Path")), file.string());
        EXPECT_TRUE(info.contains("DeletionDate"));
        // Whatever was used on the way to writing the record must not be left beside it.
        for (const std::string& left : names_in(home.info())) EXPECT_TRUE(left.ends_with(".trashinfo")) << left;
    }
}

// Sets up the state after a move by hand, so that a bad record can be tried without making the
// system's trash produce one.
class TrashRecordTest : public DesktopTrashTest {
protected:
    // A file already moved by the facility, with what it left as its record.
    kavelon_desktop::TrashedEntry trashed(const std::string& name, const std::string& record) {
        const kavelon_desktop::TrashedEntry entry{home.trash(), name, {}};
        write_file(entry.file(), "frame");
        write_file(entry.info(), record);
        return entry;
    }
    // Passed as the writer to settle_trash_info: it fails without touching the disk, as a full one
    // would.
    static std::expected<void, std::string> refuse(const fs::path&, std::string_view) {
        return std::unexpected(std::string("no space"));
    }
};

TEST_F(TrashRecordTest, AnEmptyRecordIsWrittenWholeAndAWholeOneLeftAlone) {
    const auto entry = trashed("a b.jpg", "");
    // No writer is passed here, so the usual one does the work and the record really lands on the
    // disk.
    ASSERT_TRUE(kavelon_desktop::settle_trash_info(entry, root / "a b.jpg"));
    const auto info = desktop_test::trash_info(entry.info());
    // The space is encoded and the slashes are not.
    EXPECT_EQ(info.at("Path"), (root / "a%20b.jpg").string());
    // The date is the present moment, so only its length of 19 characters can be compared.
    EXPECT_EQ(info.at("DeletionDate").size(), std::string("2026-01-02T03:04:05").size());

    const std::string whole = "[Trash Info]\nPath=/elsewhere/c.jpg\nDeletionDate=2020-01-01T00:00:00\n";
    const auto kept = trashed("c.jpg", whole);
    // The failing writer is the proof: had a whole record been written again, even with the same
    // text, this would report an error. Its path also differs from the one passed in, and still it
    // is kept.
    ASSERT_TRUE(kavelon_desktop::settle_trash_info(kept, root / "c.jpg", refuse));
    EXPECT_EQ(read_file(kept.info()), whole);
}

TEST_F(TrashRecordTest, AnUnwritableRecordPutsTheFileBack) {
    // An empty record needs writing, and the writer refuses, so the way back is taken.
    const auto entry = trashed("frame.jpg", "");
    const auto settled = kavelon_desktop::settle_trash_info(entry, root / "frame.jpg", refuse);
    ASSERT_FALSE(settled);
    EXPECT_EQ(settled.error(), "the trash did not record where the file came from; the file was put back");
    EXPECT_EQ(read_file(root / "frame.jpg"), "frame");
    // Putting the file back clears both halves of the entry; a record without its file would show
    // up as a broken item in the trash.
    EXPECT_TRUE(names_in(home.files()).empty());
    EXPECT_TRUE(names_in(home.info()).empty());

    // Never over a file that took the place meanwhile.
    const auto again = trashed("frame.jpg", "");
    // The original place is taken before the file could return to it.
    write_file(root / "frame.jpg", "newer");
    const auto stays = kavelon_desktop::settle_trash_info(again, root / "frame.jpg", refuse);
    ASSERT_FALSE(stays);
    EXPECT_TRUE(stays.error().starts_with("the trash did not record where the file came from, and it could not"));
    EXPECT_EQ(read_file(root / "frame.jpg"), "newer");
    // The older file stays in the trash, so both versions survive and the error tells the user
    // that it was not put back.
    EXPECT_EQ(read_file(again.file()), "frame");
}

TEST(TrashRecord, IsWholeOnlyWithItsGroupPathAndDate) {
    struct Row {
        const char* text;
        bool whole;
    };
    // The order of the two keys and a newline at the end do not matter. The group must be the very
    // first line, the path must not be empty, and a date that follows another group's heading does
    // not count.
    const Row rows[] = {
        {"[Trash Info]\nPath=/a.jpg\nDeletionDate=2020-01-01T00:00:00\n", true},
        {"[Trash Info]\nDeletionDate=2020-01-01T00:00:00\nPath=/a.jpg", true},
        {"", false},
        {"[Trash Info]\nPath=/a.jpg\n", false},
        {"[Trash Info]\nPath=\nDeletionDate=2020-01-01T00:00:00\n", false},
        {"[Other]\nPath=/a.jpg\nDeletionDate=2020-01-01T00:00:00\n", false},
        {"[Trash Info]\nPath=/a.jpg\n[Other]\nDeletionDate=2020-01-01T00:00:00\n", false},
        {"\n[Trash Info]\nPath=/a.jpg\nDeletionDate=2020-01-01T00:00:00\n", false},
    };
    for (const Row& row : rows) EXPECT_EQ(kavelon_desktop::trash_info_whole(row.text), row.whole) << row.text;
}

TEST(TrashRecord, PathIsEncodedAndRelativeToItsTopOutsideHome) {
    // The date is written in local time, so its text depends on the machine's time zone. The
    // comparisons stop before it.
    const std::time_t when = 0;
    // The top folder is cut off, which leaves "day 1/a%b.jpg"; the space then becomes %20 and the
    // percent sign %25. A relative path stays right when the drive is mounted elsewhere.
    EXPECT_TRUE(kavelon_desktop::trash_info_text("/mnt/usb/day 1/a%b.jpg", "/mnt/usb", when)
                    .starts_with("[Trash Info]\nPath=day%201/a%25b.jpg\nDeletionDate="));
    // With no top folder the path stays absolute. Encoding goes byte by byte: the letter is two
    // bytes in UTF-8, D1 and 91, and the newline is 0A.
    EXPECT_TRUE(kavelon_desktop::trash_info_text("/home/u/ё\n.jpg", "", when)
                    .starts_with("[Trash Info]\nPath=/home/u/%D1%91%0A.jpg\n"));
}

}  // namespace
