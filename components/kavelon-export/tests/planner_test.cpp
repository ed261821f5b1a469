/*
 * Checks that a planner which keeps work between calls still gives the same summary as one
 * computed from nothing, and that it really does reuse that work. Both tests change one scene in
 * place and pass it to the same planner again. Changes to the ids, the layout and the gallery are
 * passed as they are, while changes to tags and recipes also come with a new revision number. The
 * first test compares results, the second counts recipe lookups.
 */
#include "kavelon_export/planner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "kavelon_tags/tag_catalog.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_domain::TagId;
using kavelon_settings::ExportMode;

// The source points at this object's own gallery and tags, and has_recipe captures this, so a
// Scene must stay where it was built: a copy would still read the first one's data.
struct Scene {
    kavelon_gallery::Gallery gallery;
    kavelon_tags::TagCatalog tags;
    std::set<std::string> edited{"p2", "p7"};
    // Counts has_recipe calls from whoever makes them. fresh() reads through the same source and
    // would add to it, so the counting test does not call fresh().
    int recipe_reads = 0;
    kavelon_export::ExportSource source;
    kavelon_export::ExportPlanner::Revisions revisions;
    std::vector<PhotoId> ids;

    Scene() {
        for (int t = 0; t < 3; ++t) {
            tags.restore({TagId("t" + std::to_string(t)),
                          *kavelon_domain::TagName::parse("Tag " + std::to_string(t)),
                          {},
                          static_cast<std::uint32_t>(t),
                          true});
        }
        for (int i = 0; i < 12; ++i) {
            kavelon_gallery::GalleryItem item;
            item.id = PhotoId("p" + std::to_string(i));
            item.name = item.id.text() + ".jpg";
            item.media_path = "/photos/" + item.name;
            // Sizes grow from 400,000 bytes for p0 to 1,100,000 for p7. The eight chosen frames
            // make 6,000,000 bytes, so a volume of 2 MiB (2,097,152 bytes) cannot hold them and
            // the split into volumes is put to work.
            item.size = 400'000 + static_cast<std::uint64_t>(i) * 100'000;
            // Frames 0, 3, 6 and 9 are upright, the others wide, so turning on orientation folders
            // really parts the frames.
            item.dimensions = i % 3 ? std::pair{6000u, 4000u} : std::pair{2000u, 3000u};
            tags.restore_assignment(item.id, TagId("t" + std::to_string(i % 3)));
            gallery.items.push_back(std::move(item));
        }
        // Only p0 to p7 are chosen, which leaves p8 to p11 in the gallery for tests to add later.
        // The ids are copies, so reordering the gallery does not change the choice.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7}) ids.push_back(gallery.items[static_cast<std::size_t>(i)].id);
        source.gallery = &gallery;
        source.tags = &tags;
        source.layout.by_tags = true;
        source.layout.volumes = true;
        source.layout.capacity = kavelon_settings::CapacityProfile::Custom;
        source.layout.custom_mib = 2;
        source.has_recipe = [this](const kavelon_gallery::GalleryItem& item) {
            ++recipe_reads;
            return edited.contains(item.id.text());
        };
        revisions.tags = tags.revision();
    }
    kavelon_export::ExportSummary fresh() {
        return *kavelon_export::summarise_export(source, ids, ExportMode::Both);
    }
};

// After every kind of change the kept work gives what planning from
// nothing gives.
TEST(ExportPlanner, GivesWhatAFreshSummaryGivesAfterEveryChange) {
    Scene s;
    kavelon_export::ExportPlanner planner;
    // The steps add up: each one runs on the scene left by those before it, with the same planner.
    // Moving or removing a step changes what the later ones test.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a frame added", [&] { s.ids.push_back(PhotoId("p9")); }},
        {"a frame in the middle removed", [&] { s.ids.erase(s.ids.begin() + 3); }},
        {"an unknown frame", [&] { s.ids.insert(s.ids.begin() + 1, PhotoId("gone")); }},
        {"the volumes", [&] { s.source.layout.custom_mib = 1; }},
        {"the folders", [&] { s.source.layout.by_orientation = true; }},
        {"print",
         [&] {
             s.source.layout.for_print = true, s.source.layout.formats = {"10x15", "A4"};
         }},
        {"the tag rule", [&] { s.source.layout.tag_rule = kavelon_settings::TagRule::First; }},
        {"a tag",
         [&] {
             // The scene took the tag revision once, when it was built, so it has to be copied
             // again after the assignment.
             s.tags.restore_assignment(PhotoId("p1"), TagId("t2")), s.revisions.tags = s.tags.revision();
         }},
        {"a recipe", [&] { s.edited.insert("p4"), ++s.revisions.recipes; }},
        {"items moved within", [&] { std::reverse(s.gallery.items.begin(), s.gallery.items.end()); }},
        {"another gallery",
         [&] {
             // After the reversal the last item is p0, which is still among the chosen ids, so
             // this step also makes a chosen frame unknown.
             s.gallery.items.pop_back();
             s.gallery.items.shrink_to_fit();
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        const auto got = planner.summarise(s.source, s.ids, ExportMode::Both, s.revisions);
        ASSERT_TRUE(got) << what;
        EXPECT_EQ(*got, s.fresh()) << what;
    }
}

// What was read for a frame is kept until what it was read from changes.
TEST(ExportPlanner, ReadsAFramesRecipeOnlyWhenNeeded) {
    Scene s;
    kavelon_export::ExportPlanner planner;
    const auto reads = [&](auto change) {
        // The counter is cleared after the change and before the call, so only lookups made by
        // this one summary count.
        change();
        s.recipe_reads = 0;
        EXPECT_TRUE(planner.summarise(s.source, s.ids, ExportMode::Both, s.revisions));
        return s.recipe_reads;
    };
    // The first call reads all eight frames. A layout change reads none, one added frame reads
    // just that one, and a new recipe revision makes all nine be read again.
    EXPECT_EQ(reads([] {}), 8);
    EXPECT_EQ(reads([&] { s.source.layout.reserve = 10, s.source.layout.for_print = true; }), 0);
    EXPECT_EQ(reads([&] { s.ids.push_back(PhotoId("p10")); }), 1);
    EXPECT_EQ(reads([&] { ++s.revisions.recipes; }), 9);
}

}  // namespace
