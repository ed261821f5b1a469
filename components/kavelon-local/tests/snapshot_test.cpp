/*
 * Checks the record that tells whether a photo file is still the one seen earlier. Capturing
 * resolves the path and stores size, modification time, file id and a content fingerprint; verify
 * looks at the file again and returns the first difference it meets. The fingerprint is recomputed
 * here independently with XXH3, so its byte layout is fixed by these tests. The verify tests
 * change one property and restore the others where needed, since an earlier difference would hide
 * the one under test.
 */
#include <xxhash.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_local/snapshot.hpp"
#include "test_files.hpp"

namespace {

using namespace kavelon_local;
using kavelon_local_test::set_mtime;
using kavelon_local_test::write_file;
namespace fs = std::filesystem;

std::uint64_t content_hash(const std::string& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// Writes the value lowest byte first whatever the machine's byte order, so 3 becomes 03 followed
// by seven zero bytes.
std::string le64(std::uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

TEST(ContentFingerprint, SmallFilesHashLengthThenBytes) {
    kavelon_base::TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "abc", "abc");
    // An empty file still hashes its eight length bytes, so it has a fingerprint, unlike a missing
    // file.
    EXPECT_EQ(snapshot::content_fingerprint(dir / "empty"), content_hash(le64(0)));
    EXPECT_EQ(snapshot::content_fingerprint(dir / "abc"), content_hash(le64(3) + "abc"));
    EXPECT_NE(snapshot::content_fingerprint(dir / "empty"), snapshot::content_fingerprint(dir / "abc"));
    EXPECT_FALSE(snapshot::content_fingerprint(dir / "missing"));
}

TEST(ContentFingerprint, WholeSmallFileEdgesOfALargeOne) {
    kavelon_base::TempDir dir;
    // 32768 is twice 16384, the largest size at which the two edges cover the whole file.
    std::string small(32768, '\0');
    for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<char>(i * 31 + 7);
    write_file(dir / "small", small);
    EXPECT_EQ(snapshot::content_fingerprint(dir / "small"), content_hash(le64(small.size()) + small));

    std::string large = small + "Z";
    write_file(dir / "large", large);
    // For 32,769 bytes this joins offsets 0 to 16383 with 16385 to 32768.
    const std::string covered = large.substr(0, 16384) + large.substr(large.size() - 16384);
    EXPECT_EQ(snapshot::content_fingerprint(dir / "large"), content_hash(le64(large.size()) + covered));
    // Byte 16,384 of a 32,769-byte file is the one left out.
    large[16384] ^= 0x55;
    write_file(dir / "large", large);
    EXPECT_EQ(snapshot::content_fingerprint(dir / "large"), content_hash(le64(large.size()) + covered));
    // This is the last byte of the leading edge, so changing it must alter the fingerprint.
    large[16383] ^= 0x55;
    write_file(dir / "large", large);
    EXPECT_NE(snapshot::content_fingerprint(dir / "large"), content_hash(le64(large.size()) + covered));
}

TEST(ContentFingerprint, LengthIsPartOfIt) {
    kavelon_base::TempDir dir;
    write_file(dir / "a", std::string("ab"));
    // The explicit length keeps the trailing zero byte; built from the literal alone, the string
    // would end at ab and equal the other file.
    write_file(dir / "b", std::string("ab\0", 3));
    EXPECT_NE(snapshot::content_fingerprint(dir / "a"), snapshot::content_fingerprint(dir / "b"));
}

TEST(Snapshot, CaptureThroughLinksAndVerifyUnchanged) {
    kavelon_base::TempDir dir;
    fs::create_directory(dir / "real");
    write_file(dir / "real" / "a.jpg", "photo bytes");
    fs::create_directory_symlink(dir / "real", dir / "via");
    const auto snap = LocalFileSnapshot::capture(dir / "via" / "a.jpg");
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->path, fs::canonical(dir / "real" / "a.jpg"));
    EXPECT_EQ(snap->size, 11u);
    EXPECT_TRUE(snap->modified);
    EXPECT_TRUE(snap->file_id);
    EXPECT_EQ(snap->content_fingerprint, snapshot::content_fingerprint(dir / "real" / "a.jpg").value());
    EXPECT_TRUE(snap->verify());
}

TEST(Snapshot, CaptureErrors) {
    kavelon_base::TempDir dir;
    const auto missing = LocalFileSnapshot::capture(dir / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LocalSourceError::Kind::Canonicalize);
    EXPECT_EQ(missing.error().path, dir / "missing.jpg");
}

TEST(Snapshot, UnreadableContentLeavesTheFingerprintOut) {
    // A folder resolves and has a status, but its content cannot be read:
    // the capture succeeds without a fingerprint, as for a file that cannot
    // be read. Verification then skips the content and stops at the type.
    kavelon_base::TempDir dir;
    fs::create_directory(dir / "folder.jpg");
    const auto snap = LocalFileSnapshot::capture(dir / "folder.jpg");
    ASSERT_TRUE(snap);
    EXPECT_FALSE(snap->content_fingerprint);
    EXPECT_EQ(snap->verify().error(), SnapshotMismatch::NotARegularFile);
}

TEST(Snapshot, UnreadableFileWithPermissionBits) {
    if (kavelon_local_test::running_as_root()) GTEST_SKIP() << "permission bits do not stop root";
    kavelon_base::TempDir dir;
    write_file(dir / "a.jpg", "data");
    ::chmod((dir / "a.jpg").c_str(), 0);
    const auto snap = LocalFileSnapshot::capture(dir / "a.jpg");
    ASSERT_TRUE(snap);
    EXPECT_FALSE(snap->content_fingerprint);
    // With no stored fingerprint, verify compares the remaining properties and needs no read
    // access.
    EXPECT_TRUE(snap->verify());
    LocalFileSnapshot with_content = *snap;
    // Any stored value makes verify read the content. The 1 is never compared, because the read
    // fails first.
    with_content.content_fingerprint = 1;
    EXPECT_EQ(with_content.verify().error(), SnapshotMismatch::Unreadable);
}

// Runs `read` on its own thread. A read still blocked after a few seconds
// fails the test and is let go by opening the FIFO's other end.
template <class Read>
auto without_blocking(const fs::path& fifo, Read read) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on a FIFO";
        // Non-blocking mode keeps this open from hanging when no reader is waiting. If one is, the
        // open releases it and the close gives it end of file; without that, the get below could
        // wait forever.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return result.get();
}

TEST(Snapshot, FifoIsCapturedWithoutItsContent) {
    // A FIFO with no writer would block any plain open for reading.
    kavelon_base::TempDir dir;
    const fs::path fifo = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto snap = without_blocking(fifo, [&] { return LocalFileSnapshot::capture(fifo); });
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->path, fs::canonical(fifo));
    EXPECT_FALSE(snap->content_fingerprint);
    EXPECT_TRUE(snap->file_id);
    EXPECT_EQ(snap->verify().error(), SnapshotMismatch::NotARegularFile);

    const auto fingerprint = without_blocking(fifo, [&] { return snapshot::content_fingerprint(fifo); });
    EXPECT_FALSE(fingerprint);
}

// Gives each verify test a file with a known time and a snapshot taken after that time was set.
// The order of members matters: file is built from dir, so dir must be declared first. The default
// 40000 bytes exceed 32768, so the fingerprint covers just the edges. A failed capture throws from
// value().
struct Fixture {
    kavelon_base::TempDir dir;
    fs::path file = dir / "a.jpg";
    LocalFileSnapshot snap;
    explicit Fixture(const std::string& content = std::string(40000, 'a')) {
        write_file(file, content);
        set_mtime(file, 1'700'000'000, 123);
        snap = LocalFileSnapshot::capture(file).value();
    }
};

TEST(Verify, ContentChangedInPlace) {
    Fixture f;
    std::string changed(40000, 'a');
    // Offset 10 lies in the leading 16,384 bytes; a change in the uncovered middle would go
    // unnoticed.
    changed[10] = 'b';
    write_file(f.file, changed);  // same inode, same length
    // Writing moved the modification time, so it is put back; otherwise ModifiedChanged could be
    // reported instead.
    set_mtime(f.file, 1'700'000'000, 123);
    EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::ContentChanged);
}

TEST(Verify, ReplacedByRenameKeepsEverythingButTheInode) {
    Fixture f;
    write_file(f.dir / "copy.jpg", std::string(40000, 'a'));
    set_mtime(f.dir / "copy.jpg", 1'700'000'000, 123);
    // Both files exist until the rename, so their inodes differ, and the file id is the one
    // property that gives the swap away.
    fs::rename(f.dir / "copy.jpg", f.file);
    EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::FileIdChanged);

    // With a different size the earlier test fails first.
    Fixture g;
    write_file(g.dir / "copy.jpg", std::string(40001, 'a'));
    // The modification time and inode differ here as well, yet the size is what gets reported.
    fs::rename(g.dir / "copy.jpg", g.file);
    EXPECT_EQ(g.snap.verify().error(), SnapshotMismatch::SizeChanged);
}

TEST(Verify, LinkToIdenticalCopyIsAPathChange) {
    Fixture f;
    write_file(f.dir / "copy.jpg", std::string(40000, 'a'));
    fs::remove(f.file);
    // The path now resolves to copy.jpg, which no longer equals the stored canonical path, even
    // though the bytes are identical.
    fs::create_symlink(f.dir / "copy.jpg", f.file);
    EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::PathChanged);
}

TEST(Verify, FolderDeletedAndTouched) {
    {
        Fixture f;
        fs::remove(f.file);
        fs::create_directory(f.file);
        EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::NotARegularFile);
    }
    {
        Fixture f;
        fs::remove(f.file);
        EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::Unreadable);
    }
    {
        Fixture f;
        // A single nanosecond counts as a change, so the comparison uses the full stamp and not
        // whole seconds.
        set_mtime(f.file, 1'700'000'000, 124);
        EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::ModifiedChanged);
    }
}

TEST(Verify, AbsentFingerprintSkipsTheContent) {
    Fixture f;
    LocalFileSnapshot snap = f.snap;
    snap.content_fingerprint.reset();
    std::string changed(40000, 'a');
    changed[0] = 'z';
    write_file(f.file, changed);
    set_mtime(f.file, 1'700'000'000, 123);
    EXPECT_TRUE(snap.verify());
    // The untouched snapshot still has its fingerprint and catches the same edit, which shows that
    // the missing one caused the pass above.
    EXPECT_EQ(f.snap.verify().error(), SnapshotMismatch::ContentChanged);
}

TEST(Verify, StoredTimeMustMatchPresence) {
    Fixture f;
    LocalFileSnapshot snap = f.snap;
    // A missing stored time is compared as a value and clashes with the file's real one, whereas a
    // missing file id below just skips that test.
    snap.modified.reset();
    EXPECT_EQ(snap.verify().error(), SnapshotMismatch::ModifiedChanged);
    snap = f.snap;
    snap.file_id.reset();
    EXPECT_TRUE(snap.verify());
}

}  // namespace
