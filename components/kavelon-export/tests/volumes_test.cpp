/*
 * Checks how an export is divided into volumes, from the usable bytes of a medium up to whole
 * plans. The small tests fix the capacity arithmetic, the packing order and the folder names. The
 * larger ones build galleries in memory, with media paths that the tests never create, and pass
 * them through plan_export_in_mode. The last one holds summarise_export to the plan's figures over
 * 24 combinations, three modes by eight layouts.
 */
#include <gtest/gtest.h>

#include "kavelon_export/plan.hpp"
#include "kavelon_export/volumes.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace {

using kavelon_export::PlanFile;
using kavelon_settings::CapacityProfile;
namespace export_plan = kavelon_export::export_plan;

// The reserve is a percentage, and the expected figures fit dividing by 100 before multiplying: 1
// MiB at 2 gives 1,048,576 / 100 = 10,485, times 98 = 1,027,530, where multiplying first would
// give 1,027,604. A reserve of 100 or more leaves nothing instead of wrapping below zero, and
// 2,000,000 MiB needs 64-bit arithmetic.
TEST(VolumeCapacity, UnitTimesWhatTheReserveLeaves) {
    const struct {
        CapacityProfile profile;
        std::uint32_t custom_mib;
        std::uint8_t reserve;
        std::uint64_t bytes;
    } cases[] = {
        {CapacityProfile::Cd700, 0, 2, 719'323'136},
        {CapacityProfile::Cd700, 0, 0, 734'003'200},
        {CapacityProfile::Cd650, 0, 0, 681'574'400},
        {CapacityProfile::Dvd, 0, 0, 4'700'000'000},
        {CapacityProfile::Dvd9, 0, 0, 8'500'000'000},
        {CapacityProfile::Bd, 0, 2, 24'500'000'000},
        {CapacityProfile::Custom, 1, 2, 1'027'530},
        {CapacityProfile::Custom, 0, 0, 0},
        {CapacityProfile::Cd700, 0, 100, 0},
        {CapacityProfile::Cd700, 0, 101, 0},
        {CapacityProfile::Cd700, 0, 255, 0},
        {CapacityProfile::Custom, 2'000'000, 0, 2'097'152'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kavelon_export::volume_capacity(c.profile, c.custom_mib, c.reserve), c.bytes)
            << static_cast<int>(c.profile) << " " << int{c.reserve};
    }
}

std::vector<PlanFile> files(std::initializer_list<std::uint64_t> sizes) {
    std::vector<PlanFile> out;
    // The name uses the list's length before the push, so the first file is f0. The skipped names
    // expected below depend on this numbering.
    for (std::uint64_t size : sizes) out.push_back({"f" + std::to_string(out.size()), "d", size});
    return out;
}

// A closed volume is not reopened. With capacity 100, 60 goes into volume 1 and 50 opens volume 2;
// 40 would fill volume 1 exactly but joins the 50, and 10 brings volume 2 to 100. In the
// UINT64_MAX - 1 case, adding the two sizes would wrap to UINT64_MAX - 3 and seem to fit, so the
// fit test must not rely on that sum.
TEST(Pack, NextFitInInputOrder) {
    using Assignment = std::vector<std::optional<std::size_t>>;
    const struct {
        std::vector<PlanFile> files;
        std::uint64_t capacity;
        std::vector<std::uint64_t> used;
        std::vector<std::string> skipped;
        Assignment assignment;
    } cases[] = {
        {files({60, 50, 40, 10}), 100, {60, 100}, {}, {1, 2, 2, 2}},  // exact fill stays
        {files({60, 120, 30}), 100, {90}, {"f1"}, {1, std::nullopt, 1}},  // a skip does not close
        {files({0, 100, 0}), 100, {100}, {}, {1, 1, 1}},
        {files({5, 5}), 0, {}, {"f0", "f1"}, {std::nullopt, std::nullopt}},
        {files({UINT64_MAX - 1, UINT64_MAX - 1}), UINT64_MAX - 1, {UINT64_MAX - 1, UINT64_MAX - 1}, {}, {1, 2}},
        {files({}), 100, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto plan = export_plan::pack(c.files, c.capacity);
        std::vector<std::uint64_t> used;
        for (std::size_t v = 0; v < plan.volumes.size(); ++v) {
            used.push_back(plan.volumes[v].used);
            // Volume numbers start at 1, and the assignment column uses these numbers, not
            // positions in the list.
            EXPECT_EQ(plan.volumes[v].number, v + 1);
        }
        EXPECT_EQ(used, c.used) << c.capacity;
        EXPECT_EQ(plan.skipped, c.skipped);
        EXPECT_EQ(plan.assignment, c.assignment);
    }
}

// Three digits is a minimum width: 7 is padded to 007, while 1234 keeps its four digits.
TEST(VolumeFolder, AtLeastThreeDigits) {
    EXPECT_EQ(kavelon_export::volume_folder_name(7), "volume-007");
    EXPECT_EQ(kavelon_export::volume_folder_name(999), "volume-999");
    EXPECT_EQ(kavelon_export::volume_folder_name(1234), "volume-1234");
}

TEST(PlanExport, ItemsGoBelowTheirVolumesAndCountsIncludeTheSkipped) {
    kavelon_gallery::Gallery gallery;
    const std::uint64_t sizes[] = {400'000, 700'000, 2'000'000, 300'000, 0};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = kavelon_domain::PhotoId("p" + std::to_string(i));
        item.name = "p" + std::to_string(i) + ".jpg";
        item.media_path = "/photos/" + item.name;
        item.size = sizes[i];
        gallery.items.push_back(item);
    }
    std::vector<kavelon_domain::PhotoId> ids;
    for (const auto& item : gallery.items) ids.push_back(item.id);
    kavelon_export::ExportSource source;
    source.gallery = &gallery;
    source.layout.volumes = true;
    source.layout.capacity = CapacityProfile::Custom;
    source.layout.custom_mib = 1;
    source.layout.reserve = 2;  // 1,027,530 bytes
    source.layout.by_tags = true;
    kavelon_domain::EditRecipe recipe;
    recipe.rotation_quarters = 1;
    // Just p3 has an edit, so in the Both mode it gives two files and the other four photos give
    // one each.
    source.recipe = [&](const kavelon_gallery::GalleryItem& item) -> std::optional<kavelon_domain::EditRecipe> {
        if (item.id.text() == "p3") return recipe;
        return std::nullopt;
    };
    // Traced at 1,027,530 bytes: p0 (400,000) takes volume 1, and p1 (700,000) would make
    // 1,100,000, so it opens volume 2. p2 (2,000,000) fits nowhere and is skipped. The original of
    // p3 (300,000) brings volume 2 to 1,000,000, its edited copy opens volume 3, and the empty p4
    // joins it there. The file and byte totals still count p2.
    const auto preview = kavelon_export::plan_export_in_mode(source, ids, kavelon_settings::ExportMode::Both);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->files, 6u);
    EXPECT_EQ(preview->originals, 5u);
    EXPECT_EQ(preview->edited, 1u);
    EXPECT_EQ(preview->frames, 5u);
    EXPECT_EQ(preview->total_bytes, 3'400'000u + 300'000u);
    EXPECT_EQ(preview->plan.skipped, std::vector<std::string>{"p2.jpg"});
    std::vector<std::string> placed;
    for (const auto& item : preview->items) placed.push_back(item.dir + "/" + item.name + (item.recipe ? "*" : ""));
    EXPECT_EQ(placed, (std::vector<std::string>{"volume-001/print/p0.jpg", "volume-002/print/p1.jpg",
                                                "volume-002/print/p3.jpg", "volume-003/print/p3.jpg*",
                                                "volume-003/print/p4.jpg"}));
    // The edited copy is packed under its own name.
    EXPECT_EQ(preview->plan.volumes[2].files[0].name, "p3_ed.jpg");

    // Without volumes nothing is packed and the plan stays at its default value. No capacity
    // applies, so the photo skipped above is back among the six items and the folders lose their
    // volume prefix.
    source.layout.volumes = false;
    const auto flat = kavelon_export::plan_export_in_mode(source, ids, kavelon_settings::ExportMode::Both);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->plan, kavelon_export::ExportPlan{});
    EXPECT_EQ(flat->items.size(), 6u);
    EXPECT_EQ(flat->items[2].dir, "print");
}

// Reduces a full plan to the figures a summary holds. The braces fill ExportSummary by position,
// so their order must follow its declaration; the volumes are appended afterwards as number, file
// count and used bytes.
kavelon_export::ExportSummary summary_of(const kavelon_export::ExportPreview& p) {
    kavelon_export::ExportSummary s{{},        p.plan.skipped, p.files,     p.total_bytes,
                                    p.missing, p.frames,       p.originals, p.edited};
    for (const auto& v : p.plan.volumes) s.volumes.push_back({v.number, v.files.size(), v.used});
    return s;
}

// The routing window's figures, made without a path per output, are the
// plan's figures for every layout, mode and capacity.
TEST(SummariseExport, TellsWhatThePlanDoes) {
    kavelon_gallery::Gallery gallery;
    kavelon_tags::TagCatalog tags;
    tags.restore({kavelon_domain::TagId("t"), *kavelon_domain::TagName::parse("Trips/2024"), {}, 0, true});
    std::vector<kavelon_domain::PhotoId> ids;
    for (std::size_t i = 0; i < 40; ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = kavelon_domain::PhotoId("p" + std::to_string(i));
        item.name = "p" + std::to_string(i) + ".jpg";
        // Photos 5, 18 and 31 get no media path, so the comparison also covers items without a
        // file to export.
        if (i % 13 != 5) item.media_path = "/photos/" + item.name;
        // Sizes run from 100,000 to 1,000,000 bytes, except for photo 9 with 5,400,000. That is
        // above even the larger capacity used below, 5 MiB or 5,242,880 bytes, so layouts with
        // volumes have a file that cannot fit.
        item.size = 100'000 + (i % 7) * 150'000 + (i == 9 ? 5'000'000 : 0);
        // The periods 4, 3 and 2 differ on purpose here: missing dimensions, landscape or
        // portrait, and tagged or untagged occur in many combinations.
        if (i % 4 != 3) item.dimensions = i % 3 ? std::pair{6000u, 4000u} : std::pair{1000u, 1500u};
        if (i % 2) tags.restore_assignment(item.id, kavelon_domain::TagId("t"));
        ids.push_back(item.id);
        gallery.items.push_back(std::move(item));
    }
    // An id with no gallery item, which the plan and the summary must treat alike.
    ids.push_back(kavelon_domain::PhotoId("absent"));
    kavelon_export::ExportSource source;
    source.gallery = &gallery;
    source.tags = &tags;
    source.recipe =
        [](const kavelon_gallery::GalleryItem& item) -> std::optional<kavelon_domain::EditRecipe> {
        // Photos 2, 12, 22 and 32 have a recipe, with its default values.
        if (item.id.text().ends_with('2')) return kavelon_domain::EditRecipe{};
        return std::nullopt;
    };
    for (const auto mode : {kavelon_settings::ExportMode::Originals, kavelon_settings::ExportMode::Edited,
                            kavelon_settings::ExportMode::Both}) {
        // The bits of the counter switch the options: 1 for volumes, 2 for print and orientation
        // together, 4 for tags. Bit 4 also raises the capacity from 1 to 5 MiB.
        for (int layout = 0; layout < 8; ++layout) {
            auto& l = source.layout;
            l.volumes = layout & 1;
            l.for_print = layout & 2;
            l.by_tags = layout & 4;
            l.by_orientation = layout & 2;
            // Both calls must still succeed with "nope" in the list of formats.
            l.formats = {"A4", "10x15", "nope"};
            l.capacity = CapacityProfile::Custom;
            l.custom_mib = 1 + (layout & 4);
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " layout " << layout);
            const auto plan = kavelon_export::plan_export_in_mode(source, ids, mode);
            const auto summary = kavelon_export::summarise_export(source, ids, mode);
            ASSERT_TRUE(plan && summary);
            EXPECT_EQ(*summary, summary_of(*plan));
        }
    }
    // A root that climbs upwards must give no summary at all, rather than one with zero figures.
    source.layout.root = "../up";
    EXPECT_FALSE(kavelon_export::summarise_export(source, ids, kavelon_settings::ExportMode::Both));
}

}  // namespace
