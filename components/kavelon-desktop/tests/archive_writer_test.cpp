/*
 * Runs write_archive on real files in a fresh folder and lets the installed unzip, zipinfo and 7z
 * judge the result, so the archive is checked by readers other than its own writer. The tests
 * build ArchiveEntry values, hand them over with an ArchiveBudget and an in-memory remote reader,
 * then look at the report, the destination and what is left on disk. Sources and destination share
 * one folder and staging has a watched temporary folder, so leftovers can be looked for in both.
 * The clock and the cancel flag inside the budget let a test stop a run at a chosen point.
 */
#include "archive/archive_writer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <sstream>

#include "archive_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_desktop::archive;
using archive_test::quoted;
using archive_test::read_file;
using archive_test::run_tool;
using archive_test::write_file;

const fs::path SCENE = fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg";

// An entry copied as it is: no recipe and the edit flag off. With no folder given, the member
// lands at the root of the archive.
ArchiveEntry original(const fs::path& source, std::string name, std::string folder = {}) {
    return {source.string(), std::move(name), std::move(folder), std::nullopt, false, 92};
}

// Knows one address and fails for the others, naming the source in the message, so a test can see
// that the reader's own error text reaches the report's skipped list unchanged.
RemoteRead fake_disk() {
    return [](std::string_view source) -> std::expected<kavelon_preview::SharedBytes, std::string> {
        if (source == "yadisk:///photos/d.jpg") return kavelon_preview::share_bytes({'d', 'i', 's', 'k'});
        return std::unexpected(std::string("ресурс не найден: ") + std::string(source));
    };
}

// Two readers test the whole archive, since one may put up with a header that the other rejects.
// On failure the tool's output is printed with the status.
void expect_tools_accept(const fs::path& zip) {
    const auto unzip = run_tool("unzip -tqq " + quoted(zip));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    const auto seven = run_tool("7z t -bd " + quoted(zip));
    EXPECT_EQ(seven.status, 0) << seven.output;
}

// Keeps the order in which zipinfo lists the members, so comparing the result checks the order of
// the entries as well as their names.
std::vector<std::string> names_in(const fs::path& zip) {
    std::vector<std::string> names;
    std::istringstream in(run_tool("zipinfo -1 " + quoted(zip)).output);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

// 2019-06-01 12:00:00 UTC.
constexpr std::int64_t OLD_TIME = 1559390400;

// Whole seconds with no nanoseconds, so a later comparison by seconds is exact. A failed ASSERT
// leaves only this helper: the calling test goes on with the failure recorded.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// `dest` is built from `dir`, so it has to stay declared below it.
class WriteLocalArchive : public ::testing::Test {
protected:
    archive_test::PrivateTmp tmp;
    kavelon_base::TempDir dir;
    fs::path dest = dir / "out.zip";
};

TEST_F(WriteLocalArchive, MixedEntriesMakeOneArchiveTheToolsRead) {
    write_file(dir / "a.jpg", "alpha");
    write_file(dir / "b.jpg", "bravo!");
    set_mtime(dir / "a.jpg", OLD_TIME);
    // Two seconds apart because the classic time field of a zip member counts in steps of two;
    // both values are even, so rounding cannot make them equal or shift them.
    set_mtime(dir / "b.jpg", OLD_TIME + 2);
    // The slack of two seconds covers that same rounding: a copy staged at an odd second may
    // unpack with a time one second earlier.
    const std::int64_t started = ::time(nullptr) - 2;
    kavelon_domain::EditRecipe recipe;
    recipe.rotation_quarters = 1;
    // Eight entries, of which three are skipped: the edit without a recipe, the missing file and
    // the unknown remote address. That leaves 8 - 3 = 5 members. The last two ask for the same
    // folder and name but hold different bytes, so their contents tell which one was renamed.
    const std::vector<ArchiveEntry> entries = {
        original(dir / "a.jpg", "a.jpg", "portrait/tagA"),
        {SCENE.string(), "scene_ed.jpg", "edited", std::nullopt, true, 90},  // no recipe
        {SCENE.string(), "scene_ed.jpg", "edited", recipe, true, 90},
        original(dir / "gone.jpg", "gone.jpg"),
        {"yadisk:///photos/d.jpg", "d.jpg", "", std::nullopt, false, 92},
        {"yadisk:///photos/missing.jpg", "m.jpg", "", std::nullopt, false, 92},
        original(dir / "b.jpg", "same.jpg", "x"),
        original(dir / "a.jpg", "same.jpg", "x"),
    };
    auto report = write_archive(dest, entries, ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->files, 5u);
    EXPECT_EQ(report->bytes, fs::file_size(dest));
    EXPECT_EQ(report->destination.path, dest.string());
    // Skipped entries do not fail the run; they are listed in entry order, each line starting with
    // the entry's name. For the missing file only that prefix is fixed, and the reason after it is
    // left open.
    ASSERT_EQ(report->skipped.size(), 3u);
    EXPECT_EQ(report->skipped[0], "scene_ed.jpg: нет рецепта правки");
    EXPECT_TRUE(report->skipped[1].starts_with("gone.jpg: ")) << report->skipped[1];
    EXPECT_EQ(report->skipped[2], "m.jpg: ресурс не найден: yadisk:///photos/missing.jpg");

    expect_tools_accept(dest);
    EXPECT_EQ(names_in(dest), (std::vector<std::string>{"portrait/tagA/a.jpg", "edited/scene_ed.jpg", "d.jpg",
                                                        "x/same.jpg", "x/same (2).jpg"}));
    EXPECT_EQ(run_tool("unzip -p " + quoted(dest) + " d.jpg").output, "disk");
    // b.jpg came first and keeps "same.jpg", so the bytes of a.jpg must be under the numbered
    // name.
    EXPECT_EQ(run_tool("unzip -p " + quoted(dest) + " 'x/same (2).jpg'").output, "alpha");
    // ff d8 ff is how a JPEG starts, which shows that the edited member was written as one. Its
    // pixels are not compared.
    const auto rendered = run_tool("unzip -p " + quoted(dest) + " edited/scene_ed.jpg | head -c 3 | od -An -tx1");
    EXPECT_NE(rendered.output.find("ff d8 ff"), std::string::npos) << rendered.output;
    // Every member unpacks with its file's time: the original's own, the
    // staged copies' from when they were made.
    const fs::path out = dir / "unpacked";
    ASSERT_EQ(run_tool("unzip -qq " + quoted(dest) + " -d " + quoted(out)).status, 0);
    // Gives -1 when the file cannot be read, a value that fails every comparison below.
    const auto mtime = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : -1;
    };
    EXPECT_EQ(mtime(out / "portrait/tagA/a.jpg"), OLD_TIME);
    EXPECT_EQ(mtime(out / "x/same.jpg"), OLD_TIME + 2);
    EXPECT_GE(mtime(out / "d.jpg"), started);
    EXPECT_GE(mtime(out / "edited/scene_ed.jpg"), started);

    // Only the archive beside the sources; nothing left in the temporary folder.
    EXPECT_TRUE(archive_test::holds_only(dir.path(), {"a.jpg", "b.jpg", "out.zip", "unpacked"}));
    EXPECT_TRUE(tmp.clean());
}

// An empty list and a list whose entries are all skipped end in the same error, and neither may
// leave an empty archive behind.
TEST_F(WriteLocalArchive, NothingToArchiveLeavesNothing) {
    for (const auto& entries : {std::vector<ArchiveEntry>{},
                                std::vector<ArchiveEntry>{original(dir / "none.jpg", "none.jpg"),
                                                          {SCENE.string(), "e.jpg", "", std::nullopt, true, 92}}}) {
        auto report = write_archive(dest, entries, ArchiveBudget::starting_now(), fake_disk());
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), "нет файлов для архива");
        EXPECT_TRUE(fs::is_empty(dir.path()));
        EXPECT_TRUE(tmp.clean());
    }
}

TEST_F(WriteLocalArchive, AStopBetweenBlocksOfALargeMemberCleansUp) {
    // 64 MiB, mostly a hole; the run is stopped while its bytes are copied.
    const fs::path big = dir / "big.bin";
    write_file(big, "start");
    fs::resize_file(big, 64u << 20);
    // An archive already at the destination shows whether a stopped run has touched it.
    write_file(dest, "the user's old archive");
    struct Case {
        bool cancel;
        std::string text;
    };
    for (const Case& c : {Case{true, "передача отменена"}, Case{false, "передача превысила отведённое время"}}) {
        ArchiveBudget budget = ArchiveBudget::starting_now();
        // Shared through a pointer, because a copied budget carries a copied clock; this way the
        // copies count together and the test can read the total afterwards.
        auto checks = std::make_shared<int>(0);
        const auto deadline = *budget.deadline;
        auto cancel = budget.cancel;
        // Past the checks before writing, well inside the member.
        budget.now = [checks, deadline, cancel, c] {
            // Calls 1 to 999 tell the real time. From the 1000th on, the clock either raises the
            // cancel flag or jumps to the deadline.
            if (++*checks < 1000) return Clock::now();
            if (c.cancel) {
                cancel->store(true);
                return Clock::now();
            }
            // Exactly the deadline, not past it: reaching it already counts as too late.
            return deadline;
        };
        auto report = write_archive(dest, {original(big, "big.bin")}, budget, fake_disk());
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), c.text);
        // The stop must be noticed within 100 further calls, not after the rest of the member has
        // been copied.
        EXPECT_LT(*checks, 1100);
        EXPECT_EQ(read_file(dest), "the user's old archive");
        EXPECT_TRUE(archive_test::holds_only(dir.path(), {"big.bin", "out.zip"}));
        EXPECT_TRUE(tmp.clean());
    }
}

TEST_F(WriteLocalArchive, AStopBeforeTheFirstEntryCreatesNothing) {
    write_file(dir / "a.jpg", "alpha");
    ArchiveBudget budget = ArchiveBudget::starting_now();
    budget.now = [deadline = *budget.deadline] { return deadline; };
    auto late = write_archive(dest, {original(dir / "a.jpg", "a.jpg")}, budget, fake_disk());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "передача превысила отведённое время");
    // The clock still stands at the deadline, so both reasons to stop now hold; the cancellation
    // is the one reported.
    budget.cancel->store(true);
    EXPECT_EQ(write_archive(dest, {original(dir / "a.jpg", "a.jpg")}, budget, fake_disk()).error(),
              "передача отменена");
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(archive_test::holds_only(dir.path(), {"a.jpg"}));
}

TEST_F(WriteLocalArchive, AFileOfTheSuffixedNameIsLeftAlone) {
    write_file(dir / "a.jpg", "alpha");
    write_file(dir / "out.zip.part", "somebody's file");
    auto report = write_archive(dest, {original(dir / "a.jpg", "a.jpg")}, ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(read_file(dir / "out.zip.part"), "somebody's file");
    EXPECT_EQ(run_tool("unzip -p " + quoted(dest) + " a.jpg").output, "alpha");
    // A link planted there is not followed either.
    fs::remove(dir / "out.zip.part");
    // The link points at a file that does not exist. Opening it for writing would create `victim`,
    // so its absence below shows that nothing was written through the link.
    fs::create_symlink(dir / "victim", dir / "out.zip.part");
    EXPECT_TRUE(write_archive(dest, {original(dir / "a.jpg", "a.jpg")}, ArchiveBudget::starting_now(), fake_disk()));
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_TRUE(archive_test::holds_only(dir.path(), {"a.jpg", "out.zip", "out.zip.part"}));
}

TEST_F(WriteLocalArchive, TheLongestNameAFolderTakesIsTheArchivesName) {
    write_file(dir / "a.jpg", "alpha");
    // 251 letters and the 4 of ".zip" make 255, the usual Linux limit for one name. A working file
    // named by adding a suffix to this one could not be created.
    const fs::path longest = dir / (std::string(251, 'z') + ".zip");  // 255 bytes
    auto report = write_archive(longest, {original(dir / "a.jpg", "a.jpg")}, ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(run_tool("unzip -p " + quoted(longest) + " a.jpg").output, "alpha");
    EXPECT_TRUE(archive_test::holds_only(dir.path(), {"a.jpg", longest.filename().string()}));
}

TEST_F(WriteLocalArchive, AFolderPlantedUnderTheOldStagingNameIsNotUsed) {
    // The staging name once was "kavelon-archive-{pid}-{seq}": plant it, as
    // a link to a folder of someone else's, for the next runs.
    const std::uint64_t next = next_archive_seq() + 1;
    const fs::path victim = dir / "victim";
    fs::create_directory(victim);
    // Four numbers in a row are taken, so the run need not use exactly `next` to meet a planted
    // link.
    for (std::uint64_t seq = next; seq < next + 4; ++seq) {
        fs::create_directory_symlink(victim, tmp.path() / ("kavelon-archive-" + std::to_string(::getpid()) + "-" +
                                                           std::to_string(seq)));
    }
    // A remote entry, since its bytes are staged as a copy before they are packed.
    const std::vector<ArchiveEntry> entries = {{"yadisk:///photos/d.jpg", "d.jpg", "", std::nullopt, false, 92}};
    auto report = write_archive(dest, entries, ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->files, 1u);
    EXPECT_TRUE(fs::is_empty(victim));
    std::size_t links = 0;
    for (const auto& e : fs::directory_iterator(tmp.path())) links += e.is_symlink() ? 1 : 0;
    EXPECT_EQ(links, 4u) << "the planted links are left as they were";
}

// The finished half of the replacement: the new archive takes the old one's place. The stopped
// runs above show the old one staying.
TEST_F(WriteLocalArchive, AnExistingArchiveIsReplacedOnlyAtTheEnd) {
    write_file(dir / "a.jpg", "alpha");
    write_file(dest, "old");
    auto report = write_archive(dest, {original(dir / "a.jpg", "a.jpg")}, ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(run_tool("unzip -p " + quoted(dest) + " a.jpg").output, "alpha");
}

TEST_F(WriteLocalArchive, AMemberAtTheZip64RuleIsWrittenInThatForm) {
    const fs::path big = dir / "big.bin";
    write_file(big, "");
    // 0xFFFFFFFF is 4294967295, one byte less than 4 GiB. In the 32-bit size field this value
    // means that the real size is in the Zip64 extra field, so a member of exactly this size
    // already needs that form. The small member after it starts beyond what a 32-bit offset can
    // hold.
    fs::resize_file(big, 0xFFFFFFFFu);
    write_file(dir / "small.txt", "after the big one");
    auto report = write_archive(dest, {original(big, "big.bin"), original(dir / "small.txt", "small.txt")},
                                ArchiveBudget::starting_now(), fake_disk());
    ASSERT_TRUE(report) << report.error();
    fs::remove(big);
    const auto unzip = run_tool("unzip -tqq " + quoted(dest));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    const auto info = run_tool("zipinfo " + quoted(dest));
    // In zipinfo's listing `b` is binary, `X` means an extra field together with a data
    // descriptor, and `stor` means stored without compression.
    EXPECT_NE(info.output.find("4294967295 bX stor"), std::string::npos) << info.output;
    EXPECT_EQ(run_tool("unzip -p " + quoted(dest) + " small.txt").output, "after the big one");
}

}  // namespace
