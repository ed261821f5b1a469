// Archives written by write_archive, read back by unzip, zipinfo and 7z.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/zip_stream.hpp"
#include "support.hpp"

namespace kavelon_delivery {
namespace {

namespace fs = std::filesystem;
using testing::MemoryReader;
using testing::quoted;
using testing::run_tool;
using testing::SparseFileSink;

void write_zip(const fs::path& path, const std::vector<ZipMember>& members, MemoryReader& reader) {
    SparseFileSink sink(path);
    auto done = write_archive(sink, members, reader, ZipMethod::Stored);
    ASSERT_TRUE(done) << done.error().to_string();
    // Sets the file's final length before any tool opens it.
    sink.close();
}

// Two independent readers must accept the archive. For 7z the closing message is required as well
// as a zero exit status.
void expect_tools_accept(const fs::path& zip) {
    const auto unzip = run_tool("unzip -tqq " + quoted(zip));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    const auto seven = run_tool("7z t -bd " + quoted(zip));
    EXPECT_EQ(seven.status, 0) << seven.output;
    EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;
}

// A newline at the end of the text does not produce an extra empty line, which the row count in
// the listing depends on.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteArchive, MixedNamesPassEveryToolAndExtractInside) {
    kavelon_base::TempDir dir;
    std::string long_name;  // 305 bytes, the last 100 start inside a letter
    for (int i = 0; i < 150; ++i) long_name += "ж";
    long_name += ".jpeg";
    MemoryReader reader;
    // Covers a repeated name, a Windows path with a drive and a colon, a path climbing out, an
    // empty name, an absolute path, and "a" used both as a file and as a folder.
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"IMG_1.JPG", "first"},
        {"IMG_1.JPG", "second, a bit longer"},
        {"C:\\Users\\Ann\\шаг:2.jpg", std::string(20000, 'x')},
        {"../../../escape.txt", "outside?"},
        {"", "nameless"},
        {"/etc/passwd", "root"},
        {"a", "a file"},
        {"a\\b", "below a"},
        {long_name, "cut"},
    };
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::string id = "m" + std::to_string(i);
        reader.put(id, wanted[i].second);
        members.push_back({DeliveryId(id), wanted[i].first, wanted[i].second.size()});
    }
    const fs::path zip = dir / "mixed.zip";
    write_zip(zip, members, reader);
    expect_tools_accept(zip);

    // A repeated name gets " (2)" before its extension, and an empty one becomes its id plus
    // ".bin". Since "a" is already a file, the folder of "a\b" becomes "a (2)". The long name
    // keeps its end: the last 100 of 305 bytes would start at 205, the second byte of a two-byte
    // letter, so the cut moves to 206 and leaves 99.
    const std::vector<std::string> names = {"IMG_1.JPG",  "IMG_1 (2).JPG", "Users/Ann/шаг2.jpg",
                                            "escape.txt", "m4.bin",        "etc/passwd",
                                            "a",          "a (2)/b",       long_name.substr(206)};
    const auto listing = run_tool("zipinfo -T " + quoted(zip));
    ASSERT_EQ(listing.status, 0) << listing.output;
    auto rows = lines_of(listing.output);
    ASSERT_EQ(rows.size(), names.size() + 3) << listing.output;  // header, rows, total
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two heading lines come before the members, and the total line after them makes up the
        // three extra rows.
        const std::string& row = rows[i + 2];
        // The reader was given no times, so the members carry the earliest date the format can
        // hold.
        EXPECT_NE(row.find(" stor 19800101.000000 " + names[i]), std::string::npos) << row;
        // "X": a data descriptor follows the member, and an extra field.
        EXPECT_NE(row.find(" bX stor"), std::string::npos) << row;
    }

    const fs::path out = dir / "out";
    fs::create_directory(out);
    const auto extract = run_tool("unzip -qq " + quoted(zip) + " -d " + quoted(out));
    ASSERT_EQ(extract.status, 0) << extract.output;
    std::size_t files = 0;
    // Walks the whole temporary directory, not just out, so that a member landing beside out is
    // found too; its relative path would begin with "..".
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file() || e.path() == zip) continue;
        ++files;
        const auto rel = fs::relative(e.path(), out);
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << e.path();
    }
    // Equal counts mean that no member overwrote another or went missing.
    EXPECT_EQ(files, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read_file(out / names[i]), wanted[i].second) << names[i];
}

// The process's local zone for the test's lifetime.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// Little-endian, low byte first: the bytes 0x55 0x54 give 0x5455. Going through unsigned char
// keeps a byte of 0x80 or more from being sign-extended where char is signed.
std::uint16_t u16_at(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// One moment in the header's two forms: DOS fields in local time, and seconds since 1970 in UTC.
struct HeaderTime {
    std::string dos;  // "YYYY-MM-DD hh:mm:ss"
    std::int64_t ut = 0;
};

// The time fields of the local header at `at` (no ZIP64 field).
HeaderTime header_time(const std::string& b, std::size_t at) {
    const std::uint16_t time = u16_at(b, at + 10);
    const std::uint16_t date = u16_at(b, at + 12);
    // The name follows the 30 fixed bytes and the extra field follows the name, whose length is at
    // offset 26.
    const std::size_t extra = at + 30 + u16_at(b, at + 26);
    // Nine bytes are a two-byte tag, a two-byte length, and five of data: one flag byte, where 1
    // means modification time alone, and the four-byte time.
    EXPECT_EQ(u16_at(b, at + 28), 9);
    EXPECT_EQ(u16_at(b, extra), 0x5455);
    EXPECT_EQ(u16_at(b, extra + 2), 5);
    EXPECT_EQ(b[extra + 4], 1);
    // The cast comes before the shift, because the 16-bit value would otherwise be promoted to
    // int, where a set top bit does not fit.
    const std::uint32_t ut = u16_at(b, extra + 5) | static_cast<std::uint32_t>(u16_at(b, extra + 7)) << 16;
    // The date packs years since 1980, month and day; the time packs hours, minutes and half
    // seconds. A date of 22383 is 43, 11, 15, so 2023-11-15, and a time of 2474 is 1, 13, 10, so
    // 01:13:20.
    return {fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", (date >> 9) + 1980, (date >> 5) & 15,
                        date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2),
            ut};
}

TEST(WriteArchive, MembersCarryTheirTimeInLocalTimeAndUtc) {
    // POSIX zone strings count westward, so "UTC-3" is three hours ahead of UTC.
    const LocalZone zone("UTC-3");
    kavelon_base::TempDir dir;
    MemoryReader reader;
    // The two forms are limited separately: 100000000 is before 1980, so its DOS form stops at the
    // first DOS day while ut keeps the true value. ut itself is held between 0 and 0x7FFFFFFF.
    struct Case {
        std::optional<std::int64_t> modified;
        std::string dos;
        std::int64_t ut;
    };
    const Case cases[] = {
        {1700000001, "2023-11-15 01:13:20", 1700000001},  // two-second steps, three hours east
        {std::nullopt, "1980-01-01 00:00:00", 315532800 - 3 * 3600},
        {100000000, "1980-01-01 00:00:00", 100000000},    // before the DOS years
        {5000000000, "2107-12-31 23:59:58", 0x7FFFFFFF},  // past both
        // The edges of the DOS years, in local time.
        {315532800 - 3 * 3600 - 1, "1980-01-01 00:00:00", 315532800 - 3 * 3600 - 1},
        {4354808399, "2107-12-31 23:59:58", 0x7FFFFFFF},
        {4354808400, "2107-12-31 23:59:58", 0x7FFFFFFF},
        // Local years past what an int holds, up to the last second the C
        // library can break down, and past it either way.
        {67767976233522000, "2107-12-31 23:59:58", 0x7FFFFFFF},
        {67768036191665999, "2107-12-31 23:59:58", 0x7FFFFFFF},
        {67768036191666000, "2107-12-31 23:59:58", 0x7FFFFFFF},
        {std::numeric_limits<std::int64_t>::max(), "2107-12-31 23:59:58", 0x7FFFFFFF},
        {std::numeric_limits<std::int64_t>::min(), "1980-01-01 00:00:00", 0},
    };
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = "t" + std::to_string(i);
        reader.put(id, "x");
        // A member whose time is not set takes the fallback, local midnight of the first DOS day.
        if (cases[i].modified) reader.set_modified(id, *cases[i].modified);
        members.push_back({DeliveryId(id), id, 1});
    }
    testing::VectorSink sink;
    ASSERT_TRUE(write_archive(sink, members, reader, ZipMethod::Stored));
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(members[i].name);
        const HeaderTime got = header_time(sink.bytes, at);
        EXPECT_EQ(got.dos, cases[i].dos);
        EXPECT_EQ(got.ut, cases[i].ut);
        // Steps to the next local header: 30 fixed bytes, the name, 9 of extra field, 1 of content
        // and a 16-byte data descriptor. For "t0" that is 58.
        at += 30 + members[i].name.size() + 9 + 1 + 16;
    }
    // The length never depends on the times, so it is known before the
    // first byte.
    MemoryReader timeless;
    // The same ids and contents without any times, so a difference in length could come from the
    // times alone.
    for (const ZipMember& m : members) timeless.put(m.id.str(), "x");
    testing::VectorSink without;
    ASSERT_TRUE(write_archive(without, members, timeless, ZipMethod::Stored));
    EXPECT_EQ(without.bytes.size(), sink.bytes.size());
    // Unpacked, the frame has its own time again; the central directory
    // carries it as well.
    const fs::path zip = dir / "times.zip";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tools open it.
    std::ofstream(zip, std::ios::binary) << sink.bytes;
    expect_tools_accept(zip);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(run_tool("unzip -qq " + quoted(zip) + " -d " + quoted(out)).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat((out / "t0").c_str(), &st), 0);
    // The odd second survives, which the two-second DOS field cannot hold, so unzip took the time
    // from the extra field.
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000001);
    const auto verbose = run_tool("zipinfo -v " + quoted(zip) + " t0");
    EXPECT_NE(verbose.output.find("2023 Nov 14 22:13:21 UTC"), std::string::npos) << verbose.output;
}

TEST(WriteArchive, EmptyListIsTheEndRecordAlone) {
    kavelon_base::TempDir dir;
    MemoryReader reader;
    testing::VectorSink sink;
    ASSERT_TRUE(write_archive(sink, {}, reader, ZipMethod::Stored));
    // The end record is 22 bytes: its signature, then zero counts, sizes, offset and comment
    // length.
    EXPECT_EQ(sink.bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    std::ofstream(dir / "empty.zip", std::ios::binary) << sink.bytes;
    const auto seven = run_tool("7z t -bd " + quoted(dir / "empty.zip"));
    EXPECT_EQ(seven.status, 0) << seven.output;
    const auto info = run_tool("zipinfo " + quoted(dir / "empty.zip"));
    EXPECT_NE(info.output.find("Empty zipfile"), std::string::npos) << info.output;
}

// Length of the extra field of the local header at `offset`.
std::uint16_t local_extra_length(const fs::path& zip, std::uint64_t offset) {
    const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint8_t h[30] = {};
    const ssize_t n = ::pread(fd, h, sizeof h, static_cast<off_t>(offset));
    ::close(fd);
    if (n != 30 || h[0] != 'P' || h[1] != 'K' || h[2] != 3 || h[3] != 4) return 0xFFFF;
    return static_cast<std::uint16_t>(h[28] | h[29] << 8);
}

TEST(WriteArchive, LargeMembersAroundTheLimitAndPastFourGiB) {
    kavelon_base::TempDir dir;
    MemoryReader reader;
    // The largest size that a 32-bit field can state. One more, 0xFFFFFFFF, is the mark that sends
    // readers to the ZIP64 field, so a member of exactly that size needs the field too. The third,
    // cut to 32 bits, would read as 1.
    const std::uint64_t below = 0xFFFFFFFEu;
    const std::uint64_t at = 0xFFFFFFFFu;
    const std::uint64_t above = 0x100000001u;
    reader.put_zeros("below", below);
    reader.put_zeros("at", at);
    reader.put_zeros("above", above);
    // Starts beyond four gibibytes, so this small member still needs a 64-bit offset in the
    // central directory.
    reader.put("small", "after four gibibytes");
    reader.put("unknown", "size not told");
    // A large member first: readers must not carry its header's sizes over
    // to the members after it.
    const std::vector<ZipMember> members = {{DeliveryId("at"), "at.bin", at},
                                            {DeliveryId("below"), "below.bin", below},
                                            {DeliveryId("above"), "above.bin", above},
                                            {DeliveryId("small"), "small.txt", 20},
                                            {DeliveryId("unknown"), "unknown.txt", std::nullopt}};
    const fs::path zip = dir / "large.zip";
    write_zip(zip, members, reader);
    expect_tools_accept(zip);

    const auto listing = run_tool("zipinfo " + quoted(zip));
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find("5 files"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find(std::to_string(above) + " bX stor"), std::string::npos) << listing.output;

    // The ZIP64 local field only where the member asks for it.
    std::uint64_t offset = 0;
    // Real content lengths in member order; 13 is the length of "size not told", which the member
    // list leaves out.
    const std::uint64_t sizes[] = {at, below, above, 20, 13};
    // The member of unknown size counts as large: its header is written before its length is
    // known, so it must leave room for 64-bit sizes.
    const bool large[] = {true, false, true, false, true};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::uint16_t extra = local_extra_length(zip, offset);
        // The ZIP64 field takes 20 bytes, four of tag and length and two 8-byte sizes, next to the
        // 9 of the time field.
        EXPECT_EQ(extra, (large[i] ? 20 : 0) + 9) << members[i].name;
        // A large member's descriptor has 8-byte sizes, so it is 24 bytes and not 16. The first
        // step is 30 + 6 + 29 + 4294967295 + 24, which puts the second header at 4294967384.
        offset += 30 + members[i].name.size() + extra + sizes[i] + (large[i] ? 24 : 16);
    }
    // The right text proves that the reader found the member through its 64-bit offset.
    const auto small = run_tool("unzip -p " + quoted(zip) + " small.txt");
    EXPECT_EQ(small.output, "after four gibibytes");
}

TEST(WriteArchive, MoreMembersThanTheEndRecordCounts) {
    kavelon_base::TempDir dir;
    MemoryReader reader;
    std::vector<ZipMember> members;
    // The end record counts members in 16 bits; 65537 cut to that width would read as 1, so the
    // true count has to come from the ZIP64 end record.
    const std::size_t count = 65537;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = "e" + std::to_string(i);
        // Empty contents keep the archive down to headers, since the number of members is what
        // matters here.
        reader.put(id, "");
        members.push_back({DeliveryId(id), id + ".txt", 0});
    }
    const fs::path zip = dir / "many.zip";
    write_zip(zip, members, reader);
    expect_tools_accept(zip);
    const auto listing = run_tool("zipinfo -t " + quoted(zip));
    EXPECT_NE(listing.output.find("65537 files"), std::string::npos) << listing.output;
    // Ids start at 0, so the last of 65537 members is e65536; seeing it at the end shows that the
    // directory is complete and in order.
    const auto last = run_tool("zipinfo -1 " + quoted(zip) + " | tail -1");
    EXPECT_EQ(last.output, "e65536.txt\n");
}

}  // namespace
}  // namespace kavelon_delivery
