/*
 * Checks a pull-based zip stream by draining it into blocks and errors and comparing the result
 * with a direct `write_archive` call or with sizes added up by hand. An in-memory reader supplies
 * the members and counts its opens, reads and sources still open, which shows when the stream
 * touches its input. The cases cover a full archive, a reader that reports an error, one that
 * throws, a consumer that stops early, and a manifest as the source of members. Members are stored
 * uncompressed, so content bytes add directly to the expected sizes.
 */
#include "kavelon_delivery/zip_stream.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "support.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::MemoryReader;

struct Drained {
    std::vector<ByteBlock> blocks;
    std::vector<IoError> errors;
    std::string bytes() const {
        std::string out;
        for (const auto& b : blocks) out.append(b.begin(), b.end());
        return out;
    }
};

// Pulls until `next()` gives an empty optional. An item is either a block or an error, and a block
// arriving after an error fails the calling test.
Drained drain(ByteStream& stream) {
    Drained d;
    while (auto item = stream.next()) {
        if (*item) {
            EXPECT_TRUE(d.errors.empty()) << "a block after the error item";
            d.blocks.push_back(std::move(**item));
        } else {
            d.errors.push_back(item->error());
        }
    }
    return d;
}

std::shared_ptr<MemoryReader> three_members() {
    auto reader = std::make_shared<MemoryReader>();
    reader->put("a", std::string(20000, 'a'));
    reader->put("b", "bee");
    reader->put("c", std::string(9000, 'c'));
    return reader;
}

// The sizes must match the contents put in by `three_members()`. The id selects the content in the
// reader, while the name is what the archive's headers carry.
const std::vector<ZipMember> kThree = {
    {DeliveryId("a"), "a.jpg", 20000}, {DeliveryId("b"), "b.jpg", 3}, {DeliveryId("c"), "c.jpg", 9000}};

TEST(StreamZip, StreamCarriesTheWritersBytesInLargeBlocks) {
    auto reader = three_members();
    reader->put("d", std::string(600000, 'd'));
    std::vector<ZipMember> four = kThree;
    four.push_back({DeliveryId("d"), "d.jpg", 600000});
    auto stream = stream_zip_members(four, reader, ZipMethod::Stored);
    EXPECT_EQ(stream->length(), std::nullopt);
    const Drained got = drain(*stream);
    EXPECT_TRUE(got.errors.empty());
    testing::VectorSink reference;
    ASSERT_TRUE(write_archive(reference, four, *reader, ZipMethod::Stored));
    EXPECT_EQ(got.bytes(), reference.bytes);
    // The first member's content in one block after its header; the last
    // one's in blocks of 64 KiB, before its descriptor and the four
    // central records and the end record.
    EXPECT_EQ(got.blocks[1].size(), 20000u);
    std::vector<std::size_t> last;
    // The stream's tail is ten content blocks, one descriptor, four central records and the end
    // record. Leaving off the last 6 of those 16 blocks selects the content of "d".
    for (std::size_t i = got.blocks.size() - 16; i < got.blocks.size() - 6; ++i) last.push_back(got.blocks[i].size());
    std::vector<std::size_t> want(9, 65536);
    // Nine full blocks hold 589824 bytes, so the tenth has 10176.
    want.push_back(600000 - 9 * 65536);
    EXPECT_EQ(last, want);
}

TEST(StreamZip, AFailedOpenEndsWithTheReadersTextAfterTwoWholeMembers) {
    kavelon_base::TempDir dir;
    auto reader = three_members();
    reader->fail_open("c", DeliveryError::io(IoError::from_errno(EACCES)));
    auto stream = stream_zip_members(kThree, reader, ZipMethod::Stored);
    const Drained got = drain(*stream);
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.errors[0].message, "io error: " + std::error_code(EACCES, std::generic_category()).message());
    // The errno reaches the consumer as text only; the error item has no code.
    EXPECT_FALSE(got.errors[0].code);
    // Two members with their descriptors, then the third's local header.
    const std::size_t whole = (30 + 5 + 9 + 20000 + 16) + (30 + 5 + 9 + 3 + 16);
    const std::string bytes = got.bytes();
    // `whole` is 20060 + 63 = 20123, and the third header adds 44, so 20167 bytes come out before
    // the error.
    ASSERT_EQ(bytes.size(), whole + 30 + 5 + 9);
    EXPECT_EQ(bytes.substr(whole, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(whole + 30, 5), "c.jpg");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // `unzip` opens it.
    std::ofstream(dir / "cut.zip", std::ios::binary) << bytes;
    const auto unzip = testing::run_tool("unzip -tqq " + testing::quoted(dir / "cut.zip"));
    EXPECT_NE(unzip.status, 0) << unzip.output;
}

TEST(StreamZip, NothingIsReadAheadOfTheConsumer) {
    auto reader = std::make_shared<MemoryReader>();
    reader->put_zeros("big", 1 << 20);
    auto stream = stream_zip_members({{DeliveryId("big"), "big.bin", 1 << 20}}, reader, ZipMethod::Stored);
    // Gives a writer that started early the time to open the member, which the next check would
    // then catch.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reader->opens(), 0);
    auto header = stream->next();
    ASSERT_TRUE(header && *header);
    EXPECT_EQ(reader->reads(), 0);
    auto first = stream->next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(reader->reads(), 1);
    const Drained rest = drain(*stream);
    EXPECT_TRUE(rest.errors.empty());
    // The member takes 1048576 + 62 bytes, its central record 62 and the end record 22, together
    // 1048722.
    EXPECT_EQ((*header)->size() + (*first)->size() + rest.bytes().size(),
              (30u + 7u + 9u + (1u << 20) + 16u) + (46u + 7u + 9u) + 22u);
}

TEST(StreamZip, DroppingTheStreamClosesTheMemberBeingRead) {
    auto reader = std::make_shared<MemoryReader>();
    reader->put_zeros("big", 64 << 20);
    auto stream = stream_zip_members({{DeliveryId("big"), "big.bin", 64 << 20}}, reader, ZipMethod::Stored);
    ASSERT_TRUE(stream->next().has_value());
    ASSERT_TRUE(stream->next().has_value());
    EXPECT_EQ(reader->open_sources(), 1);
    // The count is checked right after the reset with no wait, so the source must be closed by the
    // time the destructor returns. The read count staying at 1 shows that the rest of the 64 MiB
    // was not fetched.
    stream.reset();
    EXPECT_EQ(reader->open_sources(), 0);
    EXPECT_EQ(reader->reads(), 1);
}

TEST(StreamZip, AnAbnormalWriterEndIsLoggedAndTheStreamEnds) {
    kavelon_log::LogCapture logs;
    auto reader = three_members();
    // Unlike `fail_open`, which yields an error item, an exception from the reader ends the stream
    // with no error item. The log warning is then the sign that the 20104 bytes are a cut archive.
    reader->throw_on_open("b");
    auto stream = stream_zip_members(kThree, reader, ZipMethod::Stored);
    const Drained got = drain(*stream);
    EXPECT_TRUE(got.errors.empty());
    // The first member whole, then the second's header.
    EXPECT_EQ(got.bytes().size(), (30u + 5u + 9u + 20000u + 16u) + 30u + 5u + 9u);
    EXPECT_EQ(reader->open_sources(), 0);
    std::vector<std::string> warnings;
    for (const auto& r : logs.records()) {
        if (r.level == kavelon_log::Level::Warn && r.target == "kavelon_delivery::zip_stream") warnings.push_back(r.message);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "zip writer task failed error=reader exploded");
}

TEST(StreamZip, StreamZipTakesTheManifestsEntriesInOrder) {
    auto reader = three_members();
    // Lists "b" before "a", the reverse of the order in the reader, so a stream following the
    // reader's order would fail.
    auto manifest = Manifest::create(0, {{DeliveryId("b"), "b.jpg", 3, "image/jpeg", {}, {}, {}},
                                         {DeliveryId("a"), "a.jpg", 20000, "image/jpeg", {}, {}, {}}});
    ASSERT_TRUE(manifest);
    auto shared = std::make_shared<const Manifest>(std::move(*manifest));
    const auto members = members_of(shared->entries());
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].id.str(), "b");
    EXPECT_EQ(members[1].size, 20000u);
    auto stream = stream_zip(shared, reader, ZipMethod::Stored);
    testing::VectorSink reference;
    ASSERT_TRUE(write_archive(reference, members, *reader, ZipMethod::Stored));
    EXPECT_EQ(drain(*stream).bytes(), reference.bytes);
}

}  // namespace
}  // namespace kavelon_delivery
