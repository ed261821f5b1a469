
/*
 * Exercises the image pipeline of the self-test both as a whole run and stage by stage. The stages
 * share a State: writing puts source.png into its work folder, decoding fills the decoded image,
 * the preview and the recipe start from that image, and export needs the recipe's result. A stage
 * whose input is missing returns its own error text, which the failure tests compare. Tests that
 * create a work folder themselves also remove it.
 */
#include "kavelon_desktop/self_test_pipeline.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/self_test_images.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_image/metadata.hpp"
#include "self_test/pipeline_steps.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_desktop;

// Points the temporary folder of the code under test at a private one.
class PipelineTest : public ::testing::Test {
protected:
    // The folder tmp_ is a member and so exists before this runs. The old value is copied first,
    // because setenv may invalidate the pointer from getenv.
    void SetUp() override {
        if (const char* v = std::getenv("TMPDIR")) saved_ = v;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    // True once a run has cleaned up after itself, as its work folders are created under TMPDIR.
    bool tmp_is_empty() const { return fs::is_empty(tmp_.path()); }

    kavelon_base::TempDir tmp_;
    std::optional<std::string> saved_;
};

// Collecting the ids lets one comparison check number, order and names together.
std::vector<std::string_view> ids_of(const std::vector<SelfTestStep>& steps) {
    std::vector<std::string_view> ids;
    for (const auto& s : steps) ids.push_back(s.id);
    return ids;
}

TEST_F(PipelineTest, AllSixStepsPassOnTheSourceTreeAndTheFolderGoes) {
    Recorder recorder;
    pipeline::run(recorder, KAVELON_SOURCE_ROOT);
    const auto& steps = recorder.steps();
    EXPECT_EQ(ids_of(steps), (std::vector<std::string_view>{"pipeline-write", "pipeline-decode", "pipeline-preview",
                                                            "pipeline-recipe", "pipeline-export", "pipeline-exif"}));
    for (const auto& s : steps) EXPECT_TRUE(s.passed) << s.id << ": " << s.detail;
    ASSERT_EQ(steps.size(), 6u);
    // Looking the text up by key keeps the check valid in whichever language is active.
    EXPECT_EQ(steps[0].description, i18n::tr(i18n::Key{779}));
    EXPECT_EQ(steps[5].description, i18n::tr(i18n::Key{784}));
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(PipelineTest, WithoutTheExifFixtureFiveSteps) {
    kavelon_base::TempDir root;
    // A folder of that name is not a regular file either.
    fs::create_directories(pipeline::exif_fixture(root.path()));
    Recorder recorder;
    pipeline::run(recorder, root.path());
    // The EXIF step is left out of the report rather than recorded as failed, so the run still
    // passes as a whole.
    EXPECT_EQ(recorder.steps().size(), 5u);
    for (const auto& s : recorder.steps()) EXPECT_TRUE(s.passed) << s.id << ": " << s.detail;
}

TEST_F(PipelineTest, PlantedFolderAndLinkOfTheOldNameAreNeitherUsedNorRemoved) {
    const fs::path victim = tmp_ / "victim";
    fs::create_directory(victim);
    std::ofstream(victim / "keep.txt") << "mine";
    // Loading the counter does not advance it, so this is the number the next run is expected to
    // take; the two runs below should use next and next + 1. No other run may start in between, or
    // the planted names would miss.
    const std::uint64_t next = pipeline::RUN_ID.load();
    const auto pid = static_cast<long>(::getpid());
    const fs::path link = tmp_ / fmt::format("kavelon-self-test-{}-{}", pid, next);
    const fs::path planted = tmp_ / fmt::format("kavelon-self-test-{}-{}", pid, next + 1);
    fs::create_directory_symlink(victim, link);
    fs::create_directory(planted);

    for (int run = 0; run < 2; ++run) {
        Recorder recorder;
        pipeline::run(recorder, KAVELON_SOURCE_ROOT);
        for (const auto& s : recorder.steps()) EXPECT_TRUE(s.passed) << s.id << ": " << s.detail;
    }
    // Had a run followed the link, its files would show up in the victim folder or keep.txt would
    // be gone.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(victim), {}),
              std::vector<fs::path>{victim / "keep.txt"});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(planted));
    // The three entries are the victim folder, the link and the planted folder; a fourth would be
    // a work folder left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), {}), 3);
}

TEST_F(PipelineTest, WorkFoldersArePrivateAndDistinct) {
    // The same run number is passed twice on purpose: the part of the name after "-0-" has to make
    // the folders differ.
    const auto a = pipeline::WorkFolder::create(0);
    const auto b = pipeline::WorkFolder::create(0);
    ASSERT_TRUE(a.path && b.path);
    EXPECT_NE(*a.path, *b.path);
    EXPECT_EQ(a.path->filename().string().rfind(fmt::format("kavelon-self-test-{}-0-", ::getpid()), 0), 0u);
    // The mask drops special bits such as setgid, which a folder can inherit from its parent, and
    // leaves exactly the owner's read, write and search rights to compare.
    EXPECT_EQ(fs::status(*a.path).permissions() & fs::perms::all, fs::perms::owner_all);
    a.remove();
    b.remove();
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(PipelineTest, SynthesisedImageHasTheGradient) {
    pipeline::State state{pipeline::WorkFolder::create(0), {}, {}};
    ASSERT_TRUE(pipeline::write_test_image(state));
    ASSERT_TRUE(pipeline::decode_test_image(state));
    const auto& img = *state.decoded;
    // Byte offset of the pixel at x = 300, y = 200 in rows of 320 pixels with four bytes each:
    // (64000 + 300) * 4 = 257200. At that point red wraps to 300 - 256 = 44 and blue to 500 - 256
    // = 244, so the wrap is checked too.
    const std::size_t at = (std::size_t{200} * 320 + 300) * 4;
    EXPECT_EQ(std::vector<int>(img.pixels.begin() + at, img.pixels.begin() + at + 4),
              (std::vector<int>{300 % 256, 200, (300 + 200) % 256, 255}));
    state.work.remove();
}

TEST_F(PipelineTest, UndecodableImageFailsTheStepsThatNeedIt) {
    pipeline::State state{pipeline::WorkFolder::create(0), {}, {}};
    ASSERT_TRUE(pipeline::write_test_image(state));
    // The PNG signature is kept and followed by junk, so the file still looks like a PNG from its
    // first bytes and fails in the decoder.
    std::ofstream(*state.work.file("source.png"), std::ios::trunc) << "\x89PNG\r\n\x1a\n broken";
    const auto decoded = pipeline::decode_test_image(state);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().rfind("decode failed: ", 0), 0u) << decoded.error();
    // Decoding left no image in the state, so the later stages answer with their own messages
    // instead of repeating the decoder's.
    EXPECT_EQ(pipeline::build_preview(state).error(), "no decoded image to build a preview from");
    EXPECT_EQ(pipeline::apply_recipe(state).error(), "no decoded image to edit");
    EXPECT_EQ(pipeline::export_edited(state).error(), "no edited image to export");
    state.work.remove();
}

TEST_F(PipelineTest, RecipeThatChangesNothingFails) {
    pipeline::State state{pipeline::WorkFolder::create(0), {}, {}};
    // Brightening white leaves it white.
    state.decoded = kavelon_image::Rgba8Image{2, 2, std::vector<std::uint8_t>(16, 255)};
    // The image is put into the state by hand, 2 * 2 pixels of four bytes, without a file. A
    // recipe that fails this way leaves no edited image, which is why export refuses next.
    EXPECT_EQ(pipeline::apply_recipe(state).error(), "the edit recipe changed no pixel");
    EXPECT_EQ(pipeline::export_edited(state).error(), "no edited image to export");
    state.work.remove();
}

TEST_F(PipelineTest, NoWorkFolderFailsWriteWithItsReason) {
    pipeline::State state;
    // The state has no folder path, only a reason, and both file stages must pass that reason on.
    // Nothing was created, so there is nothing to remove.
    state.work.error = "Permission denied";
    EXPECT_EQ(pipeline::write_test_image(state).error(), "could not write the test image: Permission denied");
    EXPECT_EQ(pipeline::decode_test_image(state).error(), "decode failed: Permission denied");
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PipelineExif, CaptureDateBeyondThePrefixIsFoundByTheWholeRead) {
    const auto original = read_bytes(pipeline::exif_fixture(KAVELON_SOURCE_ROOT));
    ASSERT_GT(original.size(), 4u);
    // Five maximal APP15 segments between SOI and the EXIF segment push it
    // past the first 256 KiB.
    std::vector<std::uint8_t> padded(original.begin(), original.begin() + 2);
    for (int i = 0; i < 5; ++i) {
        // Marker FF EF, then length FF FF. The length counts its own two bytes, so 65533 zeros
        // follow and a segment takes 65537 bytes; five of them after the two SOI bytes put the
        // EXIF segment at offset 327687, beyond 262144.
        padded.insert(padded.end(), {0xFF, 0xEF, 0xFF, 0xFF});
        padded.insert(padded.end(), 0xFFFF - 2, 0x00);
    }
    padded.insert(padded.end(), original.begin() + 2, original.end());
    ASSERT_GT(padded.size(), std::size_t{262'144});

    kavelon_base::TempDir tmp;
    const auto path = tmp / "late-exif.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()),
                                                static_cast<std::streamsize>(padded.size()));
    const auto prefix = kavelon_image::metadata::read_metadata_prefix(path);
    ASSERT_TRUE(prefix);
    // Confirms that the prefix alone yields no date; without this, the success below would not
    // prove that the rest of the file was read.
    ASSERT_FALSE(kavelon_image::exif::capture_date(std::span<const std::uint8_t>(*prefix)));
    const auto result = pipeline::read_exif(path);
    // GoogleTest evaluates the streamed message only when the check fails, so error() is not
    // called on a successful result.
    EXPECT_TRUE(result) << result.error();
}

TEST(PipelineExif, Failures) {
    kavelon_base::TempDir tmp;
    const auto missing = pipeline::read_exif(tmp / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("could not read EXIF: ", 0), 0u);
    // This file can be read but holds no capture date, so the message differs from the one for a
    // missing file.
    const auto plain = pipeline::read_exif(fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.png");
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "the fixture carries no readable capture date");
}

}  // namespace

