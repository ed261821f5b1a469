/*
 * Tests the ISO 9660 writer at three levels: identifiers, the planned tree and finished images.
 * Name tests compare primary and Joliet identifiers with tables and with a simple reference loop.
 * Image tests put files into an ImageFixture, write a real image and read it back, either at fixed
 * sector positions or through isoinfo, xorriso and 7z. Size limits, changed sources and
 * cancellation use a CountingSink, so that an image beyond 4 GiB can be measured without storing
 * it. The positions assume 2048-byte sectors, with file data from sector 25 when the root is the
 * only folder.
 */
#include "kavelon_export/iso.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "iso_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/utf8.hpp"

namespace export_test {
namespace {

namespace iso = kavelon_export::iso;
using kavelon_export::CountingSink;

std::u16string utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto step = kavelon_base::decode_utf8(text, at);
        at += step.length;
        if (step.ch > 0xFFFF) {
            // Above U+FFFF a character becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((step.ch - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((step.ch - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(step.ch));
        }
    }
    return out;
}

// The running alphabet makes a cut at the wrong place visible in the last letter; after 26 letters
// it starts again.
std::string letters(std::size_t n, char first = 'a') {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(first + i % 26));
    return out;
}

std::string upper(std::string text) {
    // toupper is undefined for most negative values, which a plain char may hold, hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(IsoNames, PrimaryIdentifiersFollowTheLevelTwoBudget) {
    const std::string forty = letters(40);
    // For files, name and extension share 28 characters; with the dot and ";1" that makes 31.
    // Forty letters with .jpeg therefore keep 24 + 4, and a suffix _1 takes its two characters
    // from the name, not from the extension. Folders carry no version and may use all 31, but
    // their dots become underscores. A Cyrillic letter turns into one underscore per character,
    // not per byte.
    const struct {
        std::string name;
        std::uint32_t n;
        bool directory;
        std::string ident;
    } cases[] = {
        {"photo.jpg", 0, false, "PHOTO.JPG;1"},
        {"a.jpg", 1, false, "A_1.JPG;1"},
        {".hidden", 0, false, "_HIDDEN;1"},
        {"name.", 0, false, "NAME_;1"},
        {"a.b.c.jpg", 0, false, "A_B_C.JPG;1"},
        {"Отпуск.jpg", 0, false, "______.JPG;1"},
        {forty + ".jpeg", 0, false, upper(forty.substr(0, 28 - 4)) + ".JPEG;1"},
        {forty + ".jpeg", 1, false, upper(forty.substr(0, 28 - 4 - 2)) + "_1.JPEG;1"},
        {"x." + letters(30), 0, false, "X." + upper(letters(27)) + ";1"},
        {"", 0, false, "_;1"},
        {"My Photos 2024", 0, true, "MY_PHOTOS_2024"},
        {"v1.2", 0, true, "V1_2"},
        {forty, 0, true, upper(forty.substr(0, 31))},
        {forty, 3, true, upper(forty.substr(0, 31 - 2)) + "_3"},
    };
    for (const auto& c : cases) {
        const auto id = iso::primary_ident(c.name, c.n, c.directory);
        EXPECT_EQ(id.bytes, c.ident) << c.name << " " << c.n;
        EXPECT_LE(id.bytes.size(), 31u);
        // Collisions in plain_loop are found by comparing units, so in the primary form these must
        // mirror the bytes.
        EXPECT_EQ(id.units, std::u16string(id.bytes.begin(), id.bytes.end()));
    }
}

TEST(IsoNames, JolietIdentifiersKeepTheNameWithinSixtyFourUnits) {
    const std::string seventy = letters(70);
    const std::string smile = "\xF0\x9F\x98\x80";  // outside the BMP: two code units
    // The limit counts UTF-16 units. Seventy letters with .jpeg keep 59 + 5 = 64, and with the
    // suffix _1 they keep 57 + 2 + 5. A surrogate pair stays whole or goes: after 62 letters it
    // fits exactly, after 63 it would end at 65 and is dropped. Separators, wildcards and control
    // characters become underscores.
    const struct {
        std::string name;
        std::uint32_t n;
        std::string ident;
    } cases[] = {
        {"photo.jpg", 0, "photo.jpg"},
        {"photo.jpg", 1, "photo_1.jpg"},
        {".hidden", 0, ".hidden"},
        {"trailing.", 0, "trailing."},
        {"Отпуск 2024.jpg", 0, "Отпуск 2024.jpg"},
        {seventy, 0, seventy.substr(0, 64)},
        {seventy, 12, seventy.substr(0, 61) + "_12"},
        {seventy + ".jpeg", 0, seventy.substr(0, 64 - 4 - 1) + ".jpeg"},
        {seventy + ".jpeg", 1, seventy.substr(0, 62 - 4 - 1) + "_1.jpeg"},
        {"a." + seventy, 0, "a." + seventy.substr(0, 62)},
        {letters(63) + smile + "b", 0, letters(63)},
        {letters(62) + smile + "b", 0, letters(62) + smile},
        {"12:30.jpg", 0, "12_30.jpg"},
        {"a/b\\c;d*e?f\x01g.jpg", 0, "a_b_c_d_e_f_g.jpg"},
    };
    for (const auto& c : cases) {
        const auto id = iso::joliet_ident(c.name, c.n);
        EXPECT_EQ(id.units, utf16(c.ident)) << c.name << " " << c.n;
        EXPECT_LE(id.units.size(), 64u);
        ASSERT_EQ(id.bytes.size(), id.units.size() * 2);
        EXPECT_EQ(static_cast<unsigned char>(id.bytes[0]), id.units[0] >> 8);  // big-endian
    }
}

TEST(IsoNames, ManyEqualNamesGetTheNumbersInTurn) {
    iso::IsoImage image{"v", {}};
    for (int i = 0; i < 300; ++i) image.files.push_back({{}, "IMG_0001.JPG", 0});
    std::vector<iso::FileEntry> files;
    for (const auto& f : image.files) files.push_back({f.name, f.size});
    const auto tree = iso::plan_tree(iso::build_nodes(image), files, false);
    ASSERT_EQ(tree.dirs[0].files.size(), 300u);
    std::set<std::string> seen;
    for (const auto& [f, id] : tree.dirs[0].files) {
        seen.insert(id.bytes);
        // The index f is the file's place in the input: the first keeps the plain name and the
        // others count up to _299, with no number lost.
        EXPECT_EQ(id.bytes, f == 0 ? "IMG_0001.JPG;1" : "IMG_0001_" + std::to_string(f) + ".JPG;1");
    }
    EXPECT_EQ(seen.size(), 300u);
}

// The identifiers the plain "_n" loop gives: every entry tries 0, 1, 2, ...
std::vector<std::string> plain_loop(const std::vector<std::string>& names, bool joliet) {
    std::set<std::u16string> used;
    std::vector<std::string> out;
    for (const auto& name : names) {
        for (std::uint32_t n = 0;; ++n) {
            const auto id = joliet ? iso::joliet_ident(name, n) : iso::primary_ident(name, n, false);
            if (used.insert(id.units).second) {
                out.push_back(id.bytes);
                break;
            }
        }
    }
    return out;
}

TEST(IsoNames, ResumedNumbersMatchThePlainLoop) {
    // Names that already look numbered are mixed with repeats, so a planner that resumes its count
    // must still step over numbers taken by real names.
    const std::vector<std::string> names{"a.jpg", "a_1.jpg", "A.JPG", "a.jpg", "a_2.jpg", "a.jpg", "b.jpg",
                                         "A.jpg", "a.jpg", "a_1.jpg", "a.JPG"};
    iso::IsoImage image{"v", {}};
    std::vector<iso::FileEntry> files;
    for (const auto& name : names) {
        image.files.push_back({{}, name, 0});
        files.push_back({name, 0});
    }
    for (const bool joliet : {false, true}) {
        const auto tree = iso::plan_tree(iso::build_nodes(image), files, joliet);
        std::vector<std::string> planned(names.size());
        // The plan may hold its entries in another order than the input, so f puts them back in
        // place before the comparison.
        for (const auto& [f, id] : tree.dirs[0].files) planned[f] = id.bytes;
        EXPECT_EQ(planned, plain_loop(names, joliet)) << joliet;
    }
}

class IsoImages : public ::testing::Test {
protected:
    kavelon_base::TempDir dir;
    fs::path image_path = dir / "image.iso";
};

TEST_F(IsoImages, OneFileAtTheRootReadsBackFieldByField) {
    ImageFixture fixture;
    fixture.add(dir.path(), {}, "photo.jpg", small_jpeg(40, 30));
    const std::uint64_t size = fixture.image.files[0].size;
    ASSERT_TRUE(write_image_file(image_path, fixture));
    const Bytes image = read_bytes(image_path);
    // Sectors 0 to 15 are blank, 16 to 18 hold the descriptors, 19 to 22 the path tables, and 23
    // and 24 the two root folders. File data is rounded up to whole sectors, so 2049 bytes take
    // two.
    const std::uint32_t sectors = 25 + static_cast<std::uint32_t>((size + 2047) / 2048);
    ASSERT_EQ(image.size(), std::size_t{sectors} * 2048);
    EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 32768, [](std::uint8_t b) { return b == 0; }));
    for (const int joliet : {0, 1}) {
        SCOPED_TRACE(joliet);
        // The primary descriptor is in sector 16 and the Joliet one in 17; the offsets below apply
        // to both.
        const std::size_t d = (16 + joliet) * 2048;
        EXPECT_EQ(image[d], 1 + joliet);
        EXPECT_EQ(std::string(image.begin() + d + 1, image.begin() + d + 6), "CD001");
        EXPECT_EQ(image[d + 6], 1);
        // The format stores this number in both byte orders, little-endian first, and a reader may
        // use either half.
        EXPECT_EQ(le32(image, d + 80), sectors);
        EXPECT_EQ(be32(image, d + 84), sectors);
        EXPECT_EQ(le32(image, d + 132), 10u);  // root only: 8 + 1 + 1
        EXPECT_EQ(be32(image, d + 136), 10u);
        EXPECT_EQ(image[d + 128] | image[d + 129] << 8, 2048);
        EXPECT_EQ(image[d + 130] << 8 | image[d + 131], 2048);
        // The little-endian path table is in sector 19 or 21, and its big-endian twin follows one
        // sector later.
        EXPECT_EQ(le32(image, d + 140), joliet ? 21u : 19u);
        EXPECT_EQ(be32(image, d + 148), joliet ? 22u : 20u);
        // Root record: 34 bytes, its extent and one sector, a directory.
        EXPECT_EQ(image[d + 156], 34);
        EXPECT_EQ(le32(image, d + 158), joliet ? 24u : 23u);
        EXPECT_EQ(be32(image, d + 162), joliet ? 24u : 23u);
        EXPECT_EQ(le32(image, d + 166), 2048u);
        EXPECT_EQ(image[d + 181], 2);
        EXPECT_EQ(image[d + 189], 0);
        EXPECT_EQ(image[d + 881], 1);
    }
    const std::size_t j = 17 * 2048;
    // This escape sequence declares UCS-2 level 3, by which readers recognize a Joliet descriptor.
    EXPECT_EQ(std::string(image.begin() + j + 88, image.begin() + j + 91), "%/E");
    const std::string joliet_id(image.begin() + j + 40, image.begin() + j + 60);
    // An octal escape takes at most three digits, so \0000 is a zero byte followed by the digit 0.
    // The explicit length of 20 keeps the embedded zeros.
    EXPECT_EQ(joliet_id, std::string("\0v\0o\0l\0u\0m\0e\0-\0000\0000\0001", 20));
    // The primary volume name allows no hyphen or small letters, and spaces fill it up to 32
    // characters: 10 + 22.
    EXPECT_EQ(std::string(image.begin() + 16 * 2048 + 40, image.begin() + 16 * 2048 + 72),
              "VOLUME_001" + std::string(22, ' '));
    // Type 255 closes the descriptor list, so that a reader stops looking here.
    EXPECT_EQ(image[18 * 2048], 255);
    EXPECT_EQ(std::string(image.begin() + 18 * 2048 + 1, image.begin() + 18 * 2048 + 6), "CD001");
    EXPECT_EQ(Bytes(image.begin() + 25 * 2048, image.begin() + 25 * 2048 + static_cast<std::ptrdiff_t>(size)),
              read_bytes(fixture.sources[0]));

    const auto info = run_command("isoinfo -d -i " + quoted(image_path));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Volume id: VOLUME_001"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Logical block size is: 2048"), std::string::npos);
    EXPECT_NE(info.output.find("Volume size is: " + std::to_string(sectors)), std::string::npos);
    EXPECT_NE(info.output.find("Joliet with UCS level 3 found"), std::string::npos);
}

// Names of one listing of `isoinfo -f`.
std::set<std::string> listed(const std::string& output) {
    std::set<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.insert(line);
    }
    return out;
}

TEST_F(IsoImages, FoldersAndCollidingNamesPassEveryReader) {
    ImageFixture fixture;
    const Bytes a = small_jpeg(8, 8), b = small_jpeg(9, 9), c = small_jpeg(10, 10), d = Bytes(5000, 7), e{};
    fixture.add(dir.path(), {}, "a.jpg", a);
    // Differs from the first name by case alone, so it collides in the upper-case primary tree and
    // becomes A_1.JPG, while Joliet keeps both names.
    fixture.add(dir.path(), {}, "A.JPG", b);
    fixture.add(dir.path(), {"photo"}, "inner.jpg", c);
    // A file and a folder share this name. In the primary tree ";1" keeps them apart; Joliet has
    // no version suffix, so the file becomes photo_1.
    fixture.add(dir.path(), {}, "photo", d);
    fixture.add(dir.path(), {"Отпуск", "2024"}, "12:30.jpg", e);
    ASSERT_TRUE(write_image_file(image_path, fixture));
    const std::string img = quoted(image_path);

    EXPECT_EQ(listed(run_command("isoinfo -f -i " + img).output),
              (std::set<std::string>{"/A.JPG;1", "/A_1.JPG;1", "/PHOTO", "/PHOTO/INNER.JPG;1", "/PHOTO;1", "/______",
                                     "/______/2024", "/______/2024/12_30.JPG;1"}));
    // isoinfo shows letters outside its table as "_"; xorriso and 7z below show them.
    EXPECT_EQ(listed(run_command("isoinfo -J -f -i " + img).output),
              (std::set<std::string>{"/a.jpg", "/A.JPG", "/photo", "/photo/inner.jpg", "/photo_1", "/______",
                                     "/______/2024", "/______/2024/12_30.jpg"}));
    const auto long_list = run_command("isoinfo -J -l -i " + img);
    EXPECT_NE(long_list.output.find("5000"), std::string::npos) << long_list.output;
    EXPECT_EQ(run_command("isoinfo -l -i " + img).status, 0);

    const auto found = run_command("xorriso -indev " + img + " -find / 2>/dev/null");
    for (const char* name : {"'/a.jpg'", "'/A.JPG'", "'/photo/inner.jpg'", "'/photo_1'", "'/Отпуск/2024/12_30.jpg'"}) {
        EXPECT_NE(found.output.find(name), std::string::npos) << name << "\n" << found.output;
    }
    const auto tested = run_command("7z t " + img);
    EXPECT_EQ(tested.status, 0) << tested.output;
    EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;
    const fs::path out = dir / "out";
    ASSERT_EQ(run_command("7z x -y -o" + quoted(out) + " " + img).status, 0);
    EXPECT_EQ(read_bytes(out / "a.jpg"), a);
    EXPECT_EQ(read_bytes(out / "A.JPG"), b);
    EXPECT_EQ(read_bytes(out / "photo" / "inner.jpg"), c);
    EXPECT_EQ(read_bytes(out / "photo_1"), d);
    EXPECT_EQ(fs::file_size(out / "Отпуск" / "2024" / "12_30.jpg"), 0u);
}

// (extent, size, identifier) of every record of one directory, checking
// that none crosses a sector.
struct Record {
    std::uint32_t extent, size;
    std::string id;
};
std::vector<Record> records(const Bytes& image, std::uint32_t extent, std::uint32_t size) {
    std::vector<Record> out;
    const std::size_t start = std::size_t{extent} * 2048;
    for (std::size_t at = start; at < start + size;) {
        const std::size_t len = image[at];
        // The tail of a sector that is too short for the next record is zero, so a length of 0
        // means going on at the next sector: from offset 2000 that is 2048.
        if (len == 0) {
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        EXPECT_EQ(at / 2048, (at + len - 1) / 2048) << "a record crosses a sector at " << at;
        // A record holds its extent at offset 2, the size at 10, the identifier's length at 32 and
        // its text from 33.
        out.push_back({le32(image, at + 2), le32(image, at + 10),
                       std::string(image.begin() + static_cast<std::ptrdiff_t>(at + 33),
                                   image.begin() + static_cast<std::ptrdiff_t>(at + 33 + image[at + 32]))});
        at += len;
    }
    return out;
}

TEST_F(IsoImages, EmptyFilesTakeNoSectorAndPointAtTheNext) {
    ImageFixture fixture;
    fixture.add(dir.path(), {}, "a-empty", {});
    fixture.add(dir.path(), {}, "b-data", Bytes(3000, 1));
    fixture.add(dir.path(), {}, "c-empty", {});
    ASSERT_TRUE(write_image_file(image_path, fixture));
    const Bytes image = read_bytes(image_path);
    const auto root = records(image, 23, 2048);
    // Records for the folder itself and its parent come before the three files, so the files begin
    // at index 2.
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(root[2].id, "A_EMPTY;1");
    EXPECT_EQ(root[2].extent, 25u);
    EXPECT_EQ(root[2].size, 0u);
    EXPECT_EQ(root[3].extent, 25u);
    EXPECT_EQ(root[3].size, 3000u);
    // The 3000 bytes fill sectors 25 and 26, which makes 27 the next free one.
    EXPECT_EQ(root[4].extent, 27u);  // the volume's end
    EXPECT_EQ(image.size(), 27u * 2048);
}

TEST_F(IsoImages, EightyLongNamesSpreadOverWholeSectors) {
    ImageFixture fixture;
    for (int i = 0; i < 80; ++i) {
        // The primary tree cuts the name to 25 characters before .JPG, which drops the number, so
        // all eighty collide and depend on counted suffixes. Joliet keeps the full names, in
        // records about twice as long.
        fixture.add(dir.path(), {"album"}, "a rather long file name number " + std::to_string(i) + " of the trip.jpg",
                    Bytes(static_cast<std::size_t>(i), 3));
    }
    ASSERT_TRUE(write_image_file(image_path, fixture));
    const Bytes image = read_bytes(image_path);
    for (const std::size_t descriptor : {16u, 17u}) {
        // The root record starts at offset 156 of the descriptor, so its extent is at 158 and its
        // size at 166.
        const auto root = records(image, le32(image, descriptor * 2048 + 158), le32(image, descriptor * 2048 + 166));
        ASSERT_EQ(root.size(), 3u);
        EXPECT_EQ(root[2].size % 2048, 0u);
        EXPECT_GT(root[2].size, 2048u) << descriptor;
        const auto album = records(image, root[2].extent, root[2].size);
        // The 80 files plus the records for the folder itself and its parent.
        EXPECT_EQ(album.size(), 82u);
    }
    for (const char* flags : {"-f", "-J -f"}) {
        const auto out = run_command(std::string("isoinfo ") + flags + " -i " + quoted(image_path));
        // The listing has one line per file and one for the folder.
        EXPECT_EQ(listed(out.output).size(), 81u) << flags;
    }
    EXPECT_EQ(run_command("7z t " + quoted(image_path)).status, 0);
}

TEST_F(IsoImages, FourGibibytesAreRefusedBeforeAnyByte) {
    const fs::path big = dir / "big";
    write_bytes(big, {});
    // A size of 2^32 does not fit the 32-bit field, and one byte less is the largest that does.
    // The first must fail before any output, the second must get past the size check.
    for (const std::uint64_t size : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) - 1}) {
        fs::resize_file(big, size);
        iso::IsoImage image{"v", {{{}, "small", 0}, {{}, "big", size}}};
        CountingSink sink;
        const auto written = iso::write_iso(sink, image, {[&](std::size_t i) { return i == 0 ? dir / "none" : big; }});
        if (size == std::uint64_t{1} << 32) {
            EXPECT_EQ(written.error(), "iso: file 1 is larger than ISO 9660 can address");
            EXPECT_EQ(sink.count, 0u);
        } else {
            // The empty file is read first, so a missing source ends it.
            EXPECT_FALSE(written);
        }
    }
    iso::IsoImage edge{"v", {{{}, "big", (std::uint64_t{1} << 32) - 1}}};
    CountingSink sink;
    ASSERT_TRUE(iso::write_iso(sink, edge, {[&](std::size_t) { return big; }}));
    // 4,294,967,295 bytes round up to 2^21 sectors; with the 25 before them the image has
    // 4,295,018,496 bytes.
    EXPECT_EQ(sink.count, (25 + (std::uint64_t{1} << 21)) * 2048);
    EXPECT_EQ(iso::image_size(edge), sink.count);
}

TEST_F(IsoImages, SourcesThatChangedOrACancelStopTheImage) {
    write_bytes(dir / "f", Bytes(20, 1));
    // The file holds 20 bytes, so one plan is too small and the other too large, as if it had
    // changed after planning.
    const struct {
        std::uint64_t planned;
        std::string error;
    } cases[] = {{10, "iso: file 0 produced 20 bytes, expected 10"}, {30, "iso: file 0 produced 20 bytes, expected 30"}};
    for (const auto& c : cases) {
        CountingSink sink;
        std::size_t copied = 0;
        const auto written = iso::write_iso(sink, {"v", {{{}, "f", c.planned}}}, {[&](std::size_t) { return dir / "f"; }, nullptr, &copied});
        EXPECT_EQ(written.error(), c.error);
        // At most the planned number of bytes may follow the 25 leading sectors, so the surplus of
        // a grown file must not reach the sink.
        EXPECT_LE(sink.count, 25u * 2048 + c.planned);
    }
    std::atomic<bool> cancel{true};
    CountingSink sink;
    std::size_t copied = 0;
    EXPECT_EQ(iso::write_iso(sink, {"v", {{{}, "f", 20}}}, {[&](std::size_t) { return dir / "f"; }, &cancel, &copied}).error(),
              "cancelled");
    EXPECT_EQ(sink.count, 25u * 2048);  // everything up to the first file
    EXPECT_EQ(copied, 0u);
}

TEST_F(IsoImages, DirectoriesBeyondSixteenBitNumbersAreRefused) {
    write_bytes(dir / "empty", {});
    // The root counts as a directory too, so MAX_DIRECTORIES - 1 named folders just fit and one
    // more does not. Path tables store a parent's number in 16 bits, which is where the limit of
    // 65535 comes from.
    for (const std::size_t folders : {iso::MAX_DIRECTORIES - 1, iso::MAX_DIRECTORIES}) {
        iso::IsoImage image{"v", {}};
        for (std::size_t i = 0; i < folders; ++i) image.files.push_back({{"d" + std::to_string(i)}, "f", 0});
        CountingSink sink;
        const auto written = iso::write_iso(sink, image, {[&](std::size_t) { return dir / "empty"; }});
        if (folders + 1 > iso::MAX_DIRECTORIES) {
            ASSERT_FALSE(written);
            EXPECT_NE(written.error().find("65535"), std::string::npos) << written.error();
            EXPECT_EQ(sink.count, 0u);
        } else {
            EXPECT_TRUE(written) << written.error();
        }
    }
}

}  // namespace
}  // namespace export_test
