/*
 * Runs ISO export jobs against real temporary folders and inspects the resulting images with
 * isoinfo and 7z. The fixture points TMPDIR at a folder of its own and installs a fake remote
 * resolver, so that staging and downloads can be watched. A test builds items, wraps them in a job
 * and runs it directly or through a session. Volumes are 1 MiB unless a test changes the profile,
 * which keeps the packing limits within reach of small files.
 */
#include "kavelon_export/iso_export.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "iso_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace export_test {
namespace {

using kavelon_export::IsoExportJob;
using kavelon_export::IsoExportReport;
using kavelon_export::RoutingCopyItem;
using kavelon_settings::CapacityProfile;

// 1 MiB custom volume without a reserve: 10,485 x 100 bytes.
constexpr std::uint64_t CAPACITY = 1'048'500;

// A folder that does not exist yields an empty set, because the error code overload gives an end
// iterator instead of throwing.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
}

class IsoExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare English message texts, so the language is fixed before a job runs.
        i18n::set_current_lang(i18n::Lang::En);
        // The value is copied because a later setenv may invalidate the pointer from getenv. An
        // empty optional means the variable was unset and has to be unset again.
        if (const char* old = std::getenv("TMPDIR")) old_tmpdir = old;
        fs::create_directories(staging_parent);
        ::setenv("TMPDIR", staging_parent.c_str(), 1);
        kavelon_preview::media_source::switch_remote_source(resolver);
    }
    void TearDown() override {
        // Undoes the process-wide changes of SetUp, so that later tests do not meet this fixture's
        // resolver or temporary folder.
        kavelon_preview::media_source::switch_remote_source(nullptr);
        if (old_tmpdir) {
            ::setenv("TMPDIR", old_tmpdir->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        i18n::set_current_lang(i18n::Lang::Ru);
    }

    // The item starts as an original without a recipe; the editing test changes both fields.
    RoutingCopyItem local(const std::string& name, const Bytes& bytes, std::string dir = "") {
        write_bytes(photos / name, bytes);
        return {(photos / name).string(), name, std::move(dir), std::nullopt, true};
    }
    IsoExportJob job(std::vector<RoutingCopyItem> items) const {
        return {std::move(items), CapacityProfile::Custom, 1, 0, target, 92};
    }
    IsoExportReport run(const IsoExportJob& j) {
        std::atomic<bool> cancel{false};
        return kavelon_export::iso_export::write_volume_isos(j, cancel);
    }
    // Every image passes the readers, stays within its disc, and gives back
    // the files it was given.
    void check_image(const fs::path& image, const std::map<std::string, Bytes>& expected) {
        EXPECT_LE(fs::file_size(image), CAPACITY) << image;
        EXPECT_EQ(run_command("isoinfo -d -i " + quoted(image)).status, 0);
        const auto tested = run_command("7z t " + quoted(image));
        EXPECT_EQ(tested.status, 0) << tested.output;
        // A folder per image keeps the volumes apart, so a file packed into the wrong one is not
        // found.
        const fs::path out = tmp / ("x-" + image.filename().string());
        ASSERT_EQ(run_command("7z x -y -o" + quoted(out) + " " + quoted(image)).status, 0);
        for (const auto& [name, bytes] : expected) EXPECT_EQ(read_bytes(out / name), bytes) << name;
    }

    // Declared first because the paths below are built from it during construction.
    kavelon_base::TempDir tmp;
    fs::path photos = tmp / "photos";
    fs::path target = tmp / "out";
    fs::path staging_parent = tmp / "temp";
    std::optional<std::string> old_tmpdir;
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
};

TEST_F(IsoExport, VolumesFollowTheRealImageSize) {
    const Bytes a(400'000, 1), b(400'000, 2), c(400'000, 3);
    // Two files make 800,000 bytes and fit under 1,048,500 together with the image's own sectors;
    // a third would reach 1,200,000 and so opens volume 2.
    const auto report = run(job({local("a.jpg", a, "print/A"), local("b.jpg", b), local("c.jpg", c)}));
    EXPECT_TRUE(report.errors.empty()) << report.errors[0];
    ASSERT_EQ(report.images, (std::vector<fs::path>{target / "volume-001.iso", target / "volume-002.iso"}));
    EXPECT_EQ(report.files, 3u);
    EXPECT_FALSE(report.cancelled);
    check_image(target / "volume-001.iso", {{"print/A/a.jpg", a}, {"b.jpg", b}});
    check_image(target / "volume-002.iso", {{"c.jpg", c}});
    EXPECT_EQ(names_in(target), (std::set<std::string>{"volume-001.iso", "volume-002.iso"}));
    EXPECT_TRUE(names_in(staging_parent).empty());
}

TEST_F(IsoExport, SectorsAndTheImageOverheadCountAgainstTheDisc) {
    // 1,000,000 bytes of files fit by their sizes alone, not as one image.
    const Bytes a(500'000, 1), b(500'000, 2);
    // One file takes 245 sectors of 2048 bytes, and an image with just a root folder adds 25: 25 +
    // 490 = 515 sectors, or 1,054,720 bytes, which is 6,220 more than CAPACITY.
    const auto report = run(job({local("a.jpg", a), local("b.jpg", b)}));
    ASSERT_EQ(report.images.size(), 2u);
    for (const auto& image : report.images) EXPECT_LE(fs::file_size(image), CAPACITY);
    // A single file gives 25 + 245 = 270 sectors, or 552,960 bytes, so two volumes are enough.
    EXPECT_LT(kavelon_export::iso::image_size({"v", {{{}, "a.jpg", 500'000}}}).value(), CAPACITY);
}

TEST_F(IsoExport, TooLargeSkippedAndMissingItemsAreLines) {
    const Bytes small(1000, 5);
    RoutingCopyItem gone{(photos / "gone.jpg").string(), "gone.jpg", "", std::nullopt, true};
    // Three outcomes in one job: 1,100,000 bytes exceed the disc and go to skipped, the missing
    // source becomes an error line, and the small file is still written.
    const auto report = run(job({local("huge.jpg", Bytes(1'100'000, 1)), gone, local("small.jpg", small)}));
    EXPECT_EQ(report.skipped, std::vector<std::string>{"huge.jpg"});
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.errors[0].starts_with("gone.jpg: ")) << report.errors[0];
    ASSERT_EQ(report.images.size(), 1u);
    check_image(report.images[0], {{"small.jpg", small}});
}

TEST_F(IsoExport, ASourceBeyondFourGibibytesIsALineAndTheRestIsWritten) {
    RoutingCopyItem big = local("big.jpg", {});
    fs::resize_file(photos / "big.jpg", std::uint64_t{1} << 32);  // sparse: nothing is read
    IsoExportJob bd = job({big, local("small.jpg", Bytes(10, 1))});
    // At 25 GB the big file fits the volume, so its refusal comes from the 32-bit size field of
    // ISO 9660 and not from packing.
    bd.capacity = CapacityProfile::Bd;
    const auto report = run(bd);
    EXPECT_EQ(report.errors, std::vector<std::string>{"big.jpg: iso: file 0 is larger than ISO 9660 can address"});
    ASSERT_EQ(report.images.size(), 1u);
    EXPECT_EQ(report.files, 1u);
    EXPECT_LT(fs::file_size(report.images[0]), 1u << 20);
}

TEST_F(IsoExport, NothingGatheredMakesNoFolder) {
    RoutingCopyItem a{(photos / "a.jpg").string(), "a.jpg", "", std::nullopt, true};
    // The fake resolver was given no bytes for this source, which leads to the "not found" line.
    RoutingCopyItem b{"yadisk://disk/b.jpg", "b.jpg", "", std::nullopt, true};
    const auto report = run(job({a, b}));
    ASSERT_EQ(report.errors.size(), 2u);
    EXPECT_TRUE(report.errors[0].starts_with("a.jpg: "));
    EXPECT_EQ(report.errors[1], "b.jpg: not found");
    EXPECT_TRUE(report.images.empty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(names_in(staging_parent).empty());
}

TEST_F(IsoExport, AnOldImageIsReplacedAndAForeignPartIsLeftAlone) {
    write_text(target / "volume-001.iso", "old image");
    const auto first = run(job({local("a.jpg", Bytes(100, 1))}));
    ASSERT_EQ(first.images.size(), 1u);
    // The old text has 9 bytes, so a larger file shows that it was replaced.
    EXPECT_GT(fs::file_size(target / "volume-001.iso"), 9u);

    const Bytes first_image = read_bytes(target / "volume-001.iso");
    write_text(target / "volume-001.iso.part", "the user's file");
    const auto second = run(job({local("b.jpg", Bytes(100, 2))}));
    EXPECT_TRUE(second.errors.empty()) << second.errors[0];
    EXPECT_EQ(second.images, std::vector<fs::path>{target / "volume-001.iso"});
    EXPECT_NE(read_bytes(target / "volume-001.iso"), first_image);
    EXPECT_EQ(read_bytes(target / "volume-001.iso.part").size(), 15u);
    EXPECT_EQ(names_in(target), (std::set<std::string>{"volume-001.iso", "volume-001.iso.part"}));
}

TEST_F(IsoExport, EditedAndRemoteItemsAreStagedInside) {
    const Bytes jpeg = small_jpeg(16, 12);
    RoutingCopyItem edited = local("x.jpg", jpeg);
    edited.original = false;
    kavelon_domain::EditRecipe recipe;
    recipe.rotation_quarters = 1;
    edited.recipe = recipe;
    resolver->originals["yadisk://disk/r.jpg"] = jpeg;
    // Separators in a name must not lead out of its folder: they become underscores, and the entry
    // is listed as cloud/.._.._evil.jpg.
    RoutingCopyItem remote{"yadisk://disk/r.jpg", "../../evil.jpg", "cloud", std::nullopt, true};
    std::set<std::string> staged;
    // The staging folder is gone once the job ends, so its name is collected while a download is
    // under way.
    resolver->on_resolve = [&] {
        for (const auto& name : names_in(staging_parent)) staged.insert(name);
    };
    const auto report = run(job({edited, remote}));
    EXPECT_TRUE(report.errors.empty()) << report.errors[0];
    EXPECT_EQ(report.edited, 1u);
    ASSERT_EQ(report.images.size(), 1u);
    const auto listing = run_command("isoinfo -J -f -i " + quoted(report.images[0]));
    EXPECT_NE(listing.output.find("/x_ed.jpg"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("/cloud/.._.._evil.jpg"), std::string::npos) << listing.output;
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_TRUE(staged.begin()->starts_with("kavelon-iso-" + std::to_string(::getpid()) + "-"));
    EXPECT_TRUE(names_in(staging_parent).empty());
    EXPECT_FALSE(fs::exists(tmp / "evil.jpg") || fs::exists(staging_parent / "evil.jpg"));

    // A second job stages elsewhere.
    std::set<std::string> first = std::move(staged);
    // A moved-from set has unspecified contents, and the hook still refers to this one, so it is
    // emptied before reuse.
    staged.clear();
    resolver->originals["yadisk://disk/s.jpg"] = jpeg;  // not held yet, so it is fetched
    remote.source = "yadisk://disk/s.jpg";
    (void)run(job({remote}));
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_NE(*staged.begin(), *first.begin());
}

TEST_F(IsoExport, CancelWhileGatheringWritesNoImage) {
    resolver->originals["yadisk://a.jpg"] = Bytes(10, 1);
    std::atomic<bool> cancel{false};
    // The fetch itself has bytes to deliver; the flag raised during it is what has to stop the job
    // before an image is built.
    resolver->on_resolve = [&] { cancel = true; };
    RoutingCopyItem remote{"yadisk://a.jpg", "a.jpg", "", std::nullopt, true};
    const auto report = kavelon_export::iso_export::write_volume_isos(job({remote, local("b.jpg", Bytes(5, 1))}), cancel);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(report.images.empty());
    EXPECT_TRUE(names_in(target).empty());
    EXPECT_TRUE(names_in(staging_parent).empty());
}

TEST_F(IsoExport, SessionReportsOnceAndAVanishedWorkerOnce) {
    const auto wait = [](kavelon_export::IsoExportSession& session) {
        // At most 2000 waits of 5 ms, about 10 seconds, so a lost report fails the test instead of
        // hanging it.
        for (int i = 0; i < 2000; ++i) {
            if (auto report = session.poll()) return *report;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no report";
        return IsoExportReport{};
    };
    auto session = kavelon_export::IsoExportSession::spawn(job({local("a.jpg", Bytes(10, 1))}), nullptr);
    EXPECT_FALSE(session.remote());
    EXPECT_EQ(wait(session).images.size(), 1u);
    // The report was handed over by the earlier poll, so a further one must come back empty.
    EXPECT_FALSE(session.poll());

    // With the next worker refused, no job code runs to report anything, yet poll still has to
    // deliver one final report.
    kavelon_base::worker::testing::refuse_next_spawns(1);
    auto lost = kavelon_export::IsoExportSession::spawn(
        job({{"yadisk://a.jpg", "a.jpg", "", std::nullopt, true}}), nullptr);
    EXPECT_TRUE(lost.remote());
    EXPECT_EQ(wait(lost), (IsoExportReport{{}, {}, {"The export ended unexpectedly"}, 0, 0, false}));
    EXPECT_FALSE(lost.poll());
}

}  // namespace
}  // namespace export_test
