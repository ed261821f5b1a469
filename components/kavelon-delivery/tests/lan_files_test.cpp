// Downloads of objects that are files on disk: the kernel sends them, and
// the guards of a streamed body still hold.

#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <future>

#include "kavelon_delivery/zip_stream.hpp"
#include "lan_server.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::LanServer;
using testing::RawClient;
using testing::Reply;
using testing::entry;
using testing::eventually;
using testing::get_request;
using kavelon_base::shell_quoted;

constexpr std::uint64_t kMiB = 1 << 20;

LanServer::Options on_disk() {
    return LanServer::options([](auto& o) { o.on_disk = true; });
}

// Reads the object's file directly, past the server and its reader, so a download is compared with
// what is really on disk.
std::string bytes_of(LanServer& s, const std::string& id) { return testing::read_file(s.files->path_of(DeliveryId(id))); }

TEST(FileRange, BlocksAndPiecesGiveTheSameBytes) {
    kavelon_base::TempDir dir;
    // Seven bytes over 3 MiB leave a short last block. The pattern repeats every 251 bytes, which
    // does not divide 1 MiB, so a block read from the wrong place differs: offset 0 holds 0 and
    // offset 1 MiB holds 192.
    std::string bytes(3 * kMiB + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(dir / "f", std::ios::binary) << bytes;
    struct Case {
        std::uint64_t start, end;
    };
    // Besides the whole file, the cases cross two block boundaries, ask for nothing (5 to 5), run
    // backwards (9 to 3), end past the file, which leaves its last 3 bytes, and start past it.
    for (const Case c : {Case{0, bytes.size()}, Case{kMiB - 1, 2 * kMiB + 1}, Case{5, 5}, Case{9, 3},
                         Case{bytes.size() - 3, bytes.size() + 100}, Case{bytes.size() + 1, bytes.size() + 9}}) {
        // The start is tested first because substr throws when it lies beyond the end of the
        // string.
        const std::string want = c.start < std::min<std::uint64_t>(c.end, bytes.size())
                                     ? bytes.substr(c.start, std::min<std::uint64_t>(c.end, bytes.size()) - c.start)
                                     : "";
        // Two streams over the same range, because each is read to its end in one way only.
        auto blocks = open_file_range(dir / "f", c.start, c.end);
        auto pieces = open_file_range(dir / "f", c.start, c.end);
        ASSERT_TRUE(blocks && pieces);
        ASSERT_TRUE((*pieces)->gives_file_pieces());
        std::string by_blocks;
        while (auto item = (*blocks)->next()) {
            ASSERT_TRUE(*item);
            EXPECT_LE((*item)->size(), kMiB);  // never the whole file in memory
            by_blocks.append((*item)->begin(), (*item)->end());
        }
        std::string by_pieces;
        while (auto item = (*pieces)->next_piece(kMiB / 3)) {
            ASSERT_TRUE(*item);
            const auto& piece = std::get<FilePiece>(**item);
            std::string chunk(piece.size, '\0');
            // pread reads at the piece's own offset and leaves the descriptor's position alone. A
            // failed or short read shortens the chunk, so the final comparison catches it.
            const auto n = ::pread(piece.fd, chunk.data(), chunk.size(), static_cast<off_t>(piece.offset));
            chunk.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
            by_pieces += chunk;
        }
        EXPECT_EQ(by_blocks, want) << c.start << "-" << c.end;
        EXPECT_EQ(by_pieces, want) << c.start << "-" << c.end;
    }
    // A missing file is reported when the range is opened, not at the first read.
    EXPECT_EQ(open_file_range(dir / "missing", 0, 1).error().kind(), DeliveryError::Kind::Io);
}

TEST(LanFilesOnDisk, WholeFilesRangesAndTheShareAreByteIdentical) {
    LanServer s({entry("big", "big.jpg", 3 * kMiB + 7), entry("one", "one.jpg", 1), entry("none", "none.jpg", 0)},
                on_disk());
    s.pair();
    for (const char* id : {"big", "one", "none"}) {
        const Reply r = s.curl(s.bearer(), std::string("/files/") + id);
        EXPECT_EQ(r.status, 200) << id << r.errors;
        EXPECT_EQ(r.body, bytes_of(s, id)) << id;
    }
    const std::string big = bytes_of(s, "big");
    struct Case {
        std::string range;
        std::uint64_t start, end;
    };
    // As above, end is one past the last byte. The second range crosses both the 1 MiB and the 2
    // MiB mark, and the last nine bytes begin two bytes before the 3 MiB mark.
    const Case cases[] = {
        {"bytes=0-0", 0, 1},
        {"bytes=1048570-2097160", 1048570, 2097161},
        {"bytes=-9", big.size() - 9, big.size()},
        {"bytes=3000000-", 3000000, big.size()},
    };
    for (const auto& c : cases) {
        const Reply r = s.curl(s.bearer() + "-H " + shell_quoted("Range: " + c.range), "/files/big");
        EXPECT_EQ(r.status, 206) << c.range;
        EXPECT_EQ(r.body, big.substr(c.start, c.end - c.start)) << c.range;
    }
    const Reply dav = s.curl("-u x:" + shell_quoted(s.session->webdav_password()), "/dav/big.jpg");
    EXPECT_EQ(dav.status, 200) << dav.errors;
    EXPECT_EQ(dav.body, big);
}

// Collects the whole archive in memory as the reference for the streamed one; its writes do not
// report errors.
struct StringSink final : ByteSink {
    std::string bytes;
    std::expected<void, IoError> write(std::span<const std::uint8_t> b) override {
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        return {};
    }
};

// The streamed archive sends its members' content from their files; it is
// the same archive, byte for byte, as one written whole from the same files.
TEST(LanFilesOnDisk, TheZipOfFilesIsTheArchiveWrittenWhole) {
    // The sizes take in several blocks, a single byte, an empty member and one byte more than 64
    // KiB.
    const std::vector<ManifestEntry> entries = {entry("big", "big.jpg", 3 * kMiB + 7), entry("one", "one.jpg", 1),
                                                entry("none", "none.jpg", 0), entry("mid", "mid.jpg", 65'537)};
    LanServer s(entries, on_disk());
    s.pair();
    const Reply r = s.curl(s.bearer(), "/zip");
    ASSERT_EQ(r.status, 200) << r.errors;
    StringSink whole;
    ASSERT_TRUE(write_archive(whole, members_of(entries), *s.files, ZipMethod::Stored));
    EXPECT_EQ(r.body.size(), whole.bytes.size());
    // Compared as a plain condition, so a mismatch does not print megabytes of binary data; the
    // size check before it gives a readable first hint.
    EXPECT_TRUE(r.body == whole.bytes);
    const auto test = kavelon_base::run_tool("unzip -tqq " + shell_quoted(s.dir.path() / "body"));
    EXPECT_EQ(test.status, 0) << test.output;
}

TEST(LanFilesOnDisk, RevokingStopsADownloadWhoseClientReadsSlowly) {
    LanServer s({entry("big", "big.jpg", 64 * kMiB)}, on_disk());
    s.pair();
    // A raw socket is used because curl would keep reading, and this test needs a client that lets
    // the data pile up.
    RawClient slow(s.server->local_addr().port());
    ASSERT_TRUE(slow.send(get_request("/files/big", s.token)));
    // The socket fills while the client reads nothing.
    std::this_thread::sleep_for(300ms);
    s.session->revoke();
    // Reading starts after the session is revoked, so this collects what had already been
    // buffered. The status line was sent long before and stays 200; the cut shows in the size,
    // which must be under half of the 64 MiB.
    const std::string got = slow.read_all();
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 ")) << got.substr(0, 100);
    EXPECT_LT(got.size(), 32 * kMiB);
    EXPECT_EQ(s.curl(s.bearer(), "/files/big").status, 410);
}

TEST(LanFilesOnDisk, AFileShorterThanItsEntryEndsTheAnswerShort) {
    LanServer s({entry("a", "a.jpg", 2 * kMiB)}, on_disk());
    s.pair();
    // The file is cut to a quarter after its entry recorded 2 MiB, so the answer still announces
    // the old length and can deliver just 524,288 bytes.
    std::filesystem::resize_file(s.files->path_of(DeliveryId("a")), kMiB / 2);
    const auto start = std::chrono::steady_clock::now();
    const Reply r = s.curl(s.bearer(), "/files/a");
    // The connection has to be closed at the point where the file ends; if it stayed open, the
    // client would go on waiting for the missing bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(r.header("content-length"), std::to_string(2 * kMiB));
    EXPECT_EQ(r.body.size(), kMiB / 2);
    EXPECT_NE(r.errors.find("curl: (18)"), std::string::npos) << r.errors;  // ended before its length
}

TEST(LanFilesOnDisk, AClientGoneMidFileLeavesTheServerUpAndGivesTheSlotBack) {
    LanServer s({entry("big", "big.jpg", 64 * kMiB), entry("b", "b.jpg", 10)},
                LanServer::options([](auto& o) {
                    o.on_disk = true;
                    // With a single slot, one that was not given back would make the next download
                    // fail as busy.
                    o.limits.max_parallel = 1;
                }));
    s.pair();
    for (int round = 0; round < 3; ++round) {
        {
            RawClient gone(s.server->local_addr().port());
            ASSERT_TRUE(gone.send(get_request("/files/big", s.token)));
            std::this_thread::sleep_for(100ms);
            // Some bytes must have come, which shows that the download had begun before the client
            // left.
            EXPECT_FALSE(gone.read_available().empty());
            // Closed with unread bytes: the server's next send meets a reset.
        }
        // The server learns of the lost client only at a later send, so the request is repeated
        // for up to 5 seconds. Its 200 needs the one slot, and three rounds show that it comes
        // back each time.
        EXPECT_TRUE(eventually([&] { return s.curl(s.bearer(), "/files/b").status == 200; }, 5s)) << round;
    }
}

}  // namespace
}  // namespace kavelon_delivery
