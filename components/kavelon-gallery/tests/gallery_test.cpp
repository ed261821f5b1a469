/*
 * Checks how remote entries become gallery items and how a Gallery keeps its derived lists in step
 * with its items. Small helpers build entries and items with fixed values, and two more reduce a
 * gallery to its names or its similar series for comparison. Day groups and series hold positions
 * in items, so a new order or a removal makes the old ones meaningless. The model tests therefore
 * change a field, call rebuild, recompute_similarity or remove, and compare the positions again.
 */
#include "kavelon_gallery/gallery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavelon_gallery {
namespace {

using kavelon_domain::DateSource;
using kavelon_domain::DayGroup;
using kavelon_domain::GoldenMode;
using kavelon_domain::PerceptualHash;
using kavelon_domain::RemoteEntry;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceKind;
using kavelon_domain::SimilarGroup;
using kavelon_domain::SortDirection;
using kavelon_domain::SortKey;
using kavelon_domain::SortSpec;
using kavelon_domain::Timestamp;

// The path must parse, since value() throws on a failed parse. Size and md5 are the same for every
// entry, so entries differ only by path, times and kind.
RemoteEntry entry(std::string path, std::optional<std::int64_t> created, std::optional<std::int64_t> modified,
                  ResourceKind kind = ResourceKind::File) {
    RemoteEntry e;
    e.path = RemotePath::parse(path).value();
    // For "/Photos/a.jpg" rfind gives 7, so the name starts at 8 and is "a.jpg".
    e.name = path.substr(path.rfind('/') + 1);
    e.kind = kind;
    e.size = 1234;
    if (created) e.created = Timestamp(*created);
    if (modified) e.modified = Timestamp(*modified);
    e.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    return e;
}

const kavelon_domain::PhotoSource kDisk = kavelon_domain::YandexDiskSource{};
const kavelon_domain::PhotoSource kShare =
    kavelon_domain::ShareLinkSource{kavelon_domain::ShareLink{"K", "K", kavelon_domain::ShareKind::Folder}};

GalleryItem item(std::string name, std::int64_t taken, std::optional<std::uint64_t> hash = {}) {
    GalleryItem i;
    // The id copies the name, so it has to be built before the next line moves the name away.
    i.id = PhotoId("disk:/" + name);
    i.name = std::move(name);
    i.taken_at = {Timestamp(taken), DateSource::DiskCreated};
    if (hash) i.hash = PerceptualHash{*hash};
    return i;
}

std::vector<std::string> names(const Gallery& g) {
    std::vector<std::string> out;
    for (const auto& i : g.items) out.push_back(i.name);
    return out;
}

std::vector<std::vector<std::size_t>> series(const Gallery& g) {
    std::vector<std::vector<std::size_t>> out;
    for (const auto& s : g.similar) out.push_back(s.indices);
    return out;
}

TEST(RemoteItem, DiskEntryIdsPathsAndTimes) {
    const auto both = GalleryItem::from_remote(kDisk, entry("/Photos/a.jpg", 100, 200));
    EXPECT_EQ(both.id.text(), "disk:/Photos/a.jpg");
    EXPECT_EQ(both.name, "a.jpg");
    EXPECT_EQ(both.media_path, std::filesystem::path("yadisk://Photos/a.jpg"));
    EXPECT_EQ(both.path_text, "/Photos/a.jpg");
    EXPECT_EQ(both.taken_at, (kavelon_domain::TakenAt{Timestamp(100), DateSource::DiskCreated}));
    // The two times part here: taken_at uses the creation time 100, the fingerprint the
    // modification time 200.
    EXPECT_EQ(both.fingerprint, (kavelon_domain::MediaFingerprint{1234, 200, "a.jpg"}));
    EXPECT_EQ(both.version,
              (kavelon_domain::ResourceVersion{Timestamp(200), 1234, "d41d8cd98f00b204e9800998ecf8427e"}));
    EXPECT_EQ(both.size, 1234u);
    EXPECT_FALSE(both.gps || both.dimensions || both.hash);

    const auto modified_only = GalleryItem::from_remote(kDisk, entry("/a.jpg", std::nullopt, 200));
    EXPECT_EQ(modified_only.taken_at, (kavelon_domain::TakenAt{Timestamp(200), DateSource::DiskModified}));
    EXPECT_EQ(modified_only.fingerprint->modified, 200);

    const auto created_only = GalleryItem::from_remote(kDisk, entry("/a.jpg", 100, std::nullopt));
    EXPECT_EQ(created_only.fingerprint->modified, 100);

    const auto neither = GalleryItem::from_remote(kDisk, entry("/a.jpg", std::nullopt, std::nullopt));
    EXPECT_EQ(neither.taken_at, (kavelon_domain::TakenAt{Timestamp(0), DateSource::DiskModified}));
    EXPECT_EQ(neither.fingerprint->modified, 0);
    // The fingerprint falls back to 0, but the version keeps the time absent, so an unknown time
    // stays distinct from a real 0.
    EXPECT_EQ(neither.version->modified, std::nullopt);
}

TEST(RemoteItem, ShareEntryHasKeyedIdAndNoPathText) {
    const auto i = GalleryItem::from_remote(kShare, entry("/a.jpg", 1, 2));
    EXPECT_EQ(i.id.text(), "share:K/a.jpg");
    EXPECT_EQ(i.path_text, std::nullopt);
    EXPECT_EQ(i.media_path, std::filesystem::path("yadisk://a.jpg"));
}

TEST(RemoteGallery, KeepsOnlyPhotosSortedAndGrouped) {
    // Each entry tests one rule: an upper-case extension counts, a folder named like a photo does
    // not, nor does a text file. The listing is out of time order, so the result also proves the
    // sort.
    const std::vector<RemoteEntry> listing{entry("/b.JPG", 86400 + 5, 0),
                                           entry("/folder.jpg", 1, 1, ResourceKind::Dir),
                                           entry("/notes.txt", 2, 2), entry("/a.png", 7, 7)};
    const Gallery g = build_remote_gallery(listing, kDisk, SortSpec{});
    EXPECT_EQ(names(g), (std::vector<std::string>{"a.png", "b.JPG"}));
    // A group is a day number and positions in items: second 7 falls on day 0, and 86405 is five
    // seconds into day 1.
    EXPECT_EQ(g.day_groups, (std::vector<DayGroup>{{0, {0}}, {1, {1}}}));
    EXPECT_TRUE(g.similar.empty());
    EXPECT_EQ(g.similarity_threshold, std::nullopt);
    EXPECT_EQ(g.golden_mode, GoldenMode::Complete);

    const Gallery empty = build_remote_gallery({}, kDisk, SortSpec{});
    EXPECT_TRUE(empty.items.empty() && empty.day_groups.empty() && empty.similar.empty());
}

TEST(GalleryModel, HashesMoveWithTheirPhotosOnResort) {
    Gallery g =
        Gallery::from_items({item("c", 2 * 86400, 0xC), item("a", 1, 0xA), item("b", 86400)}, SortSpec{});
    EXPECT_EQ(names(g), (std::vector<std::string>{"a", "b", "c"}));
    // Setting sort alone moves nothing; rebuild applies it to the items and regroups the days.
    g.sort = {SortKey::Name, SortDirection::Descending};
    g.rebuild();
    EXPECT_EQ(names(g), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(g.items[0].hash, PerceptualHash{0xC});
    EXPECT_EQ(g.items[1].hash, std::nullopt);
    EXPECT_EQ(g.items[2].hash, PerceptualHash{0xA});
    // Groups follow the new item order, so day 2 comes first and holds position 0.
    EXPECT_EQ(g.day_groups, (std::vector<DayGroup>{{2, {0}}, {1, {1}}, {0, {2}}}));
}

TEST(GalleryModel, SimilarityOnlyWhileThresholdIsSet) {
    // The photo c has no hash, and 0xFFFF differs from 0 in 16 bits, which makes d and e a pair
    // exactly 16 apart.
    Gallery g = Gallery::from_items(
        {item("a", 1, 0), item("b", 2, 0), item("c", 3), item("d", 4, 0), item("e", 5, 0xFFFF)}, SortSpec{});
    g.recompute_similarity();
    EXPECT_TRUE(g.similar.empty());
    // Golden selections use the default distance meanwhile.
    const auto golden = g.golden_selections();
    ASSERT_EQ(golden.size(), 1u);
    // Only a and b qualify: c has no hash to compare, and d and e are too far apart for the
    // default distance.
    EXPECT_EQ(golden[0].indices, (std::vector<std::size_t>{0, 1}));

    g.similarity_threshold = 16;
    g.recompute_similarity();
    // The limit is inclusive, so d and e join at distance 16. Series are runs of neighbours: c
    // stands alone and splits the run, even though d has the same hash as a and b.
    EXPECT_EQ(series(g), (std::vector<std::vector<std::size_t>>{{0, 1}, {2}, {3, 4}}));
    // The lone c yields no selection, so three series give two.
    EXPECT_EQ(g.golden_selections().size(), 2u);

    // A hash filled in later joins the series once recomputed.
    g.items[2].hash = PerceptualHash{1};
    g.recompute_similarity();
    // Hash 1 is one bit away from the 0 of both b and d, so c now bridges the two runs, and e
    // still hangs on through d.
    EXPECT_EQ(series(g), (std::vector<std::vector<std::size_t>>{{0, 1, 2, 3, 4}}));

    g.similarity_threshold.reset();
    g.recompute_similarity();
    EXPECT_TRUE(g.similar.empty());
}

TEST(GalleryModel, RemoveDropsEveryCopyAndRebuilds) {
    // Two items share the id disk:/a. Their times, 0 and 200000, fall on days 0 and 2, with b and
    // c both on day 1, hence three day groups.
    Gallery g = Gallery::from_items(
        {item("a", 0, 0), item("b", 86400, 0), item("c", 86401, 0), item("a", 200000, 0)}, SortSpec{});
    // Threshold 0 still joins photos whose hashes are equal, as all four are here.
    g.similarity_threshold = 0;
    g.recompute_similarity();
    ASSERT_EQ(g.day_groups.size(), 3u);

    const Gallery before = g;
    // An unknown id must leave the gallery as it was.
    g.remove(PhotoId("disk:/missing"));
    EXPECT_EQ(names(g), names(before));
    EXPECT_EQ(g.day_groups, before.day_groups);

    g.remove(PhotoId("disk:/a"));
    EXPECT_EQ(names(g), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(g.day_groups, (std::vector<DayGroup>{{1, {0, 1}}}));
    // The positions of b and c moved from 1 and 2 to 0 and 1, and remove refreshed the series
    // itself, without a separate recompute_similarity call.
    EXPECT_EQ(series(g), (std::vector<std::vector<std::size_t>>{{0, 1}}));

    g.remove(PhotoId("disk:/b"));
    g.remove(PhotoId("disk:/c"));
    EXPECT_TRUE(g.items.empty() && g.day_groups.empty() && g.similar.empty());
}

}  // namespace
}  // namespace kavelon_gallery
