/*
 * Runs the folder scan over real temporary directories and checks which entries become photo
 * records, what those records hold, their order, and how a caller can follow or stop the scan. The
 * time helpers are tested separately on hand-filled statx values, because a birth time cannot be
 * set on a real file. A scan can end in an error, a stop or a list, and the tests keep these three
 * apart. Where order is not the subject, names are sorted before comparison, since the scan orders
 * by file times that the tests do not control.
 */
#include "kavelon_local/scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kavelon_base/temp_dir.hpp"
#include "test_files.hpp"

namespace {

using namespace kavelon_local;
using kavelon_domain::DateSource;
using kavelon_local_test::set_mtime;
using kavelon_local_test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<LocalPhoto>& photos) {
    std::vector<std::string> out;
    for (const auto& p : photos) out.push_back(p.name);
    return out;
}

// A failed scan is recorded as a test failure but does not end the test; the caller then goes on
// with an empty list.
std::vector<LocalPhoto> scan_ok(const fs::path& root, const ScanOptions& options = {}) {
    auto result = scan::scan_directory(root, options);
    EXPECT_TRUE(result) << (result ? "" : result.error().message());
    return result ? *result : std::vector<LocalPhoto>{};
}

// Birth times cannot be set, so ordering tests run on the modification time
// only where the file system reports no birth time; they check the order by
// whatever time each record carries.
bool has_birth_time(const fs::path& file) {
    struct statx sx {};
    // A successful call is not enough: the returned mask tells whether the file system actually
    // supplied a birth time.
    return ::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
}

TEST(Scan, EmptyFolderAndMissingFolder) {
    kavelon_base::TempDir dir;
    EXPECT_TRUE(scan_ok(dir.path()).empty());
    const auto missing = scan::scan_directory(dir / "nope", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LocalSourceError::Kind::ReadDirectory);
    EXPECT_EQ(missing.error().path, dir / "nope");
    EXPECT_EQ(missing.error().message(),
              "failed to read directory `" + (dir / "nope").string() + "`: No such file or directory");
    write_file(dir / "file.jpg");
    // A regular file given as the root is an error too, even though its name is a supported image.
    EXPECT_FALSE(scan::scan_directory(dir / "file.jpg", {}));
}

TEST(Scan, KeepsOnlyRegularPhotosOneLevelDeep) {
    kavelon_base::TempDir dir;
    for (const char* name : {"IMG_1.JPG", "a.JpEg", "b.WEBP", "p.png", "c.jpg.bak", "d.heic", "e", ".jpg"}) {
        write_file(dir / name);
    }
    // The folder has an image's name, so an extension check alone would keep it. Its content must
    // not appear either, as the scan does not descend.
    fs::create_directory(dir / "x.jpg");
    write_file(dir / "x.jpg" / "inner.jpg");
    // Links are dropped whether or not they lead to an image; following this one would add a
    // second record for p.png.
    fs::create_symlink(dir / "p.png", dir / "link.jpg");
    fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
    ::mkfifo((dir / "pipe.jpg").c_str(), 0600);

    auto found = names(scan_ok(dir.path()));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"IMG_1.JPG", "a.JpEg", "b.WEBP", "p.png"}));
}

TEST(Scan, HiddenNames) {
    kavelon_base::TempDir dir;
    write_file(dir / ".hidden.jpg");
    write_file(dir / ".jpg");
    write_file(dir / "shown.jpg");
    EXPECT_EQ(names(scan_ok(dir.path())), (std::vector<std::string>{"shown.jpg"}));
    ScanOptions all;
    all.include_hidden = true;
    auto found = names(scan_ok(dir.path(), all));
    std::sort(found.begin(), found.end());
    // .jpg stays out even with hidden names allowed, because a name whose only dot is the first
    // has no extension.
    EXPECT_EQ(found, (std::vector<std::string>{".hidden.jpg", "shown.jpg"}));
}

TEST(Scan, NonUtf8NamesAreKeptWithLossyText) {
    kavelon_base::TempDir dir;
    const std::string raw = std::string("ph\xff") + "to.jpg";
    write_file(dir / raw);
    // A non-UTF-8 name beginning with "." never counts as hidden.
    write_file(dir / (std::string(".\xfe") + ".jpg"));
    const auto photos = scan_ok(dir.path());
    auto found = names(photos);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{".\uFFFD.jpg", "ph\uFFFDto.jpg"}));
    // The path keeps the real bytes: it is how the file is opened again.
    EXPECT_TRUE(std::any_of(photos.begin(), photos.end(),
                            [&](const LocalPhoto& p) { return p.path.filename().native() == raw; }));
}

TEST(Scan, RecordsCarryCanonicalPathSizeAndTimes) {
    kavelon_base::TempDir dir;
    fs::create_directory(dir / "real");
    write_file(dir / "real" / "a.jpg", "12345");
    // The odd 5 nanoseconds show that the full stamp is kept exactly, while the plain modified
    // field holds whole seconds.
    set_mtime(dir / "real" / "a.jpg", 1'700'000'000, 5);
    fs::create_directory_symlink(dir / "real", dir / "via");
    const fs::path canonical_real = fs::canonical(dir / "real");
    // The three spellings go through a link, through .. and a link, and through a trailing dot.
    // All must give the same canonical record path, or one photo could appear under several paths.
    for (const fs::path& root : {dir / "via", dir / "real" / ".." / "via", fs::path(dir / "real") / "."}) {
        const auto photos = scan_ok(root);
        ASSERT_EQ(photos.size(), 1u) << root;
        EXPECT_EQ(photos[0].path, canonical_real / "a.jpg") << root;
        EXPECT_EQ(photos[0].size, 5u);
        EXPECT_EQ(photos[0].modified, 1'700'000'000);
        EXPECT_EQ(photos[0].modified_nanos, 1'700'000'000'000'000'005);
        if (has_birth_time(dir / "real" / "a.jpg")) {
            EXPECT_EQ(photos[0].taken_at.source, DateSource::FileCreated);
        } else {
            EXPECT_EQ(photos[0].taken_at.source, DateSource::FileModified);
            EXPECT_EQ(photos[0].taken_at.timestamp.seconds, 1'700'000'000);
        }
    }
}

TEST(Scan, SortedByTimeThenNameBytes) {
    kavelon_base::TempDir dir;
    for (const char* name : {"b.jpg", "a.jpg", "B.jpg", "ab.jpg", "a.jpgx.jpg"}) write_file(dir / name);
    const auto photos = scan_ok(dir.path());
    ASSERT_EQ(photos.size(), 5u);
    for (std::size_t i = 1; i < photos.size(); ++i) {
        const auto& a = photos[i - 1];
        const auto& b = photos[i];
        // The comparison can be strict because two entries of one folder never share a name, at
        // least for the plain ASCII names used here.
        ASSERT_TRUE(a.taken_at.timestamp < b.taken_at.timestamp ||
                    (a.taken_at.timestamp == b.taken_at.timestamp && a.name < b.name));
    }
    // With equal times (most file systems give all five the same second),
    // upper case sorts first and a proper prefix before its extensions.
    if (std::all_of(photos.begin(), photos.end(), [&](const LocalPhoto& p) {
            return p.taken_at.timestamp == photos[0].taken_at.timestamp;
        })) {
        // Bytes decide: B (42) precedes a (61), and a.jpgx.jpg precedes ab.jpg because the dot
        // (2E) is below b (62).
        EXPECT_EQ(names(photos),
                  (std::vector<std::string>{"B.jpg", "a.jpg", "a.jpgx.jpg", "ab.jpg", "b.jpg"}));
    }
}

TEST(Scan, StopAndProgress) {
    kavelon_base::TempDir dir;
    // Six files and one folder make seven entries, of which three are kept.
    for (const char* name : {"1.jpg", "2.png", "3.webp", "x.txt", ".h.jpg", "y"}) write_file(dir / name);
    fs::create_directory(dir / "sub.jpg");

    std::vector<std::size_t> counts;
    int asked = 0;
    // The result has two layers: the outer one fails on an error, and the optional inside it is
    // empty when the scan was stopped.
    const auto all = scan::scan_directory_progress(
        dir.path(), {}, [&] { return ++asked, false; }, [&](std::size_t n) { counts.push_back(n); });
    ASSERT_TRUE(all && *all);
    EXPECT_EQ((*all)->size(), 3u);
    // Progress reports the running number of photos kept, so skipped entries cause no call.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(asked, 7);  // before each of the seven entries, never after the last

    // A stop that comes only once every entry has been seen keeps the list.
    int remaining = 7;
    // The seven questions see 7 down to 1 and get false. An eighth would see 0 and stop the scan,
    // so this also fails if the predicate is asked after the last entry. The empty progress
    // function shows that reporting is optional.
    const auto finished = scan::scan_directory_progress(dir.path(), {}, [&] { return remaining-- <= 0; }, {});
    ASSERT_TRUE(finished && *finished);
    EXPECT_EQ((*finished)->size(), 3u);

    counts.clear();
    const auto stopped = scan::scan_directory_progress(
        dir.path(), {}, [] { return true; }, [&](std::size_t n) { counts.push_back(n); });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->has_value());
    EXPECT_TRUE(counts.empty());

    // A stop after the second photo discards the records found so far.
    std::size_t seen = 0;
    // Whatever order the folder is read in, the third photo still lies ahead once the second is
    // reported, so the predicate is certain to be asked again.
    const auto late = scan::scan_directory_progress(
        dir.path(), {}, [&] { return seen >= 2; }, [&](std::size_t n) { seen = n; });
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->has_value());
}

TEST(Scan, EmptyFolderIsAListNotAStop) {
    kavelon_base::TempDir dir;
    for (const bool stop : {false, true}) {
        // With no entries the predicate is never asked.
        const auto result = scan::scan_directory_progress(dir.path(), {}, [&] { return stop; }, {});
        ASSERT_TRUE(result && result->has_value()) << stop;
        EXPECT_TRUE((*result)->empty());
    }
}

TEST(LocalTakenAt, BirthTimeFirstThenModification) {
    struct statx sx {};
    sx.stx_mask = STATX_MTIME | STATX_BTIME;
    // The fraction is cut off, not rounded: 1'600'000'000.999999999 becomes 1'600'000'000.
    sx.stx_btime = {1'600'000'000, 999'999'999, 0};
    sx.stx_mtime = {1'700'000'000, 0, 0};
    EXPECT_EQ(scan::local_taken_at(sx),
              (kavelon_domain::TakenAt{kavelon_domain::Timestamp(1'600'000'000), DateSource::FileCreated}));
    EXPECT_EQ(scan::modified_stamp(sx), 1'700'000'000);

    // Nanoseconds must stay below 1'000'000'000; at that value the birth time is discarded and the
    // modification time takes over.
    sx.stx_btime.tv_nsec = 1'000'000'000;  // not a valid time
    EXPECT_EQ(scan::local_taken_at(sx).source, DateSource::FileModified);
    EXPECT_EQ(scan::local_taken_at(sx).timestamp.seconds, 1'700'000'000);

    sx.stx_mask = STATX_MTIME;
    sx.stx_mtime = {-5, 0, 0};  // before 1970
    EXPECT_EQ(scan::local_taken_at(sx),
              (kavelon_domain::TakenAt{kavelon_domain::Timestamp(0), DateSource::FileModified}));
    EXPECT_EQ(scan::modified_stamp(sx), 0);

    sx.stx_mask = STATX_MTIME | STATX_BTIME;
    // A negative but well-formed birth time is raised to 0 and still wins over the modification
    // time, as the FileCreated source shows.
    sx.stx_btime = {-86400, 0, 0};
    EXPECT_EQ(scan::local_taken_at(sx),
              (kavelon_domain::TakenAt{kavelon_domain::Timestamp(0), DateSource::FileCreated}));

    sx.stx_mask = STATX_MTIME;
    // With no birth time to use and an invalid modification time, the result is 0 rather than an
    // error.
    sx.stx_mtime = {1'700'000'000, 2'000'000'000, 0};
    EXPECT_EQ(scan::local_taken_at(sx),
              (kavelon_domain::TakenAt{kavelon_domain::Timestamp(0), DateSource::FileModified}));
    EXPECT_EQ(scan::modified_stamp(sx), 0);
}

TEST(SourceForRoot, CanonicalTextOrError) {
    kavelon_base::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "via");
    const auto source = scan::source_for_root(dir / "via");
    ASSERT_TRUE(source);
    const auto* local = std::get_if<kavelon_domain::LocalSource>(&*source);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->root, fs::canonical(dir / "real").string());

    // The link itself exists but its target does not, so resolving fails, and the error names the
    // link as it was passed in.
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    const auto error = scan::source_for_root(dir / "dangling");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, LocalSourceError::Kind::Canonicalize);
    EXPECT_EQ(error.error().path, dir / "dangling");
}

}  // namespace
