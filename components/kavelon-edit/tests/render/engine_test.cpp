/*
 * Drives the render engine with batches of load and render commands and inspects the messages it
 * sends back. Most tests use a made-up decoder that counts calls and fails on chosen paths; two
 * use real files. EngineRun sends a batch through the engine and collects the replies, and of_kind
 * picks out one message type. The engine keeps decoded frames between batches, so several tests
 * load photos in one batch and render them in a later one.
 */
#include "kavelon_edit/render/engine.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "kavelon_base/temp_dir.hpp"
#include "support/compare_fixture.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_domain::DifferenceSettings;
using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_domain::PublicationProfile;
using kavelon_domain::PublicationSettings;
using test::exposure;

const PhotoId A("local:a"), B("local:b"), C("local:c");

// Frames made up by path, counting each decode; "bad" paths fail. Decodes
// run in parallel, hence the lock.
struct FakeDecoder {
    struct Counts {
        std::mutex mutex;
        std::map<std::string, int> by_path;
    };
    // Shared, so the function made by fn() and this object see the same counts.
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    std::map<std::string, int> decoded() const {
        std::lock_guard lock(counts->mutex);
        // Returns a copy made under the lock, so callers can compare it while no lock is held.
        return counts->by_path;
    }

    DecodeFn fn() const {
        return
            [counts = counts](
                const std::filesystem::path& path) -> std::expected<kavelon_image::Rgba8Image, std::string> {
                {
                    std::lock_guard lock(counts->mutex);
                    ++counts->by_path[path.string()];
                }
                // Comes after the count, so failed attempts are counted as well.
                if (path.string().starts_with("bad")) return std::unexpected("no frame at " + path.string());
                return test::solid(40, 20, {120, 80, 40, 255});
            };
    }
};

// The load carries an identity recipe, which is what gets rendered if no render command for the
// photo follows.
Command load(const PhotoId& photo, std::string path, i18n::Lang lang = i18n::Lang::En) {
    return Command{Command::Load{photo, std::move(path), EditRecipe{}, lang}};
}
Command render(const PhotoId& photo, const EditRecipe& recipe, RenderJob job = {}) {
    return Command{Command::Render{photo, recipe, std::move(job)}};
}

// Owns an engine together with both ends of its message channel. The receiver has to live as long
// as the engine is used, because process reports false once nobody can receive.
struct EngineRun {
    RenderEngine engine;
    kavelon_base::Sender<Message> sender;
    kavelon_base::Receiver<Message> receiver;

    explicit EngineRun(DecodeFn decode)
        : EngineRun(std::move(decode), kavelon_base::unbounded_channel<Message>()) {}

    std::vector<Message> batch(std::vector<Command> commands) {
        // The replies are read after process returns, so a result holds the messages of this batch
        // and none are left for the next.
        EXPECT_TRUE(engine.process(std::move(commands), sender));
        std::vector<Message> out;
        while (auto m = receiver.try_recv()) out.push_back(std::move(*m));
        return out;
    }

private:
    // Takes the channel as a pair so that one call supplies both ends; the public constructor
    // delegates here.
    EngineRun(DecodeFn decode, std::pair<kavelon_base::Sender<Message>, kavelon_base::Receiver<Message>> ch)
        : engine(std::move(decode)), sender(std::move(ch.first)), receiver(std::move(ch.second)) {}
};

// Returns pointers into the given vector, so the caller must keep that vector in a variable while
// using the result.
template <class T>
std::vector<const T*> of_kind(const std::vector<Message>& messages) {
    std::vector<const T*> out;
    for (const auto& m : messages)
        if (const auto* t = std::get_if<T>(&m.value)) out.push_back(t);
    return out;
}

TEST(RenderEngine, RendersOnlyTheNewestRequestPerPhotoAndDecodesOnce) {
    FakeDecoder decoder;
    EngineRun run(decoder.fn());
    // A is asked for 0.1, 0.2 and finally 0.4, and B for 0.3. The overtaken requests, and the
    // plain image a load would give, are dropped, leaving two rendered images.
    const auto first = run.batch({load(A, "a"), render(A, exposure(0.1f)), render(A, exposure(0.2f)),
                                  load(B, "b"), render(B, exposure(0.3f)), render(A, exposure(0.4f))});
    const auto rendered = of_kind<Message::Rendered>(first);
    ASSERT_EQ(rendered.size(), 2u);
    std::map<PhotoId, float> shown;
    for (const auto* r : rendered) shown[r->photo] = r->recipe.exposure;
    EXPECT_EQ(shown, (std::map<PhotoId, float>{{A, 0.4f}, {B, 0.3f}}));

    // Each photo's proposal comes once, ahead of the batch's images.
    const auto proposals = of_kind<Message::AutoEnhance>(first);
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Message::AutoEnhance>(first[0].value));
    EXPECT_TRUE(std::holds_alternative<Message::AutoEnhance>(first[1].value));

    const auto second =
        run.batch({render(A, exposure(0.5f)), render(B, exposure(0.6f)), render(A, exposure(0.7f))});
    EXPECT_TRUE(of_kind<Message::AutoEnhance>(second).empty());
    ASSERT_EQ(of_kind<Message::Rendered>(second).size(), 2u);
    // The second batch reuses the frames kept from the first, so the counts stay at one per path.
    EXPECT_EQ(decoder.decoded(), (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
}

TEST(RenderEngine, AFrameThatCannotBeOpenedFailsAloneInTheLanguageOfItsRequest) {
    FakeDecoder decoder;
    // Puts the language in force during the decode in front of the error, so the text shows
    // whether the language of each load reached the decoding code.
    DecodeFn localized =
        [inner = decoder.fn()](
            const std::filesystem::path& path) -> std::expected<kavelon_image::Rgba8Image, std::string> {
        auto image = inner(path);
        if (!image) return std::unexpected(std::string(i18n::current_lang().code()) + ":" + image.error());
        return image;
    };
    EngineRun run(localized);
    const auto messages = run.batch({load(A, "a"), load(B, "bad-b", i18n::Lang::En),
                                     load(C, "bad-c", i18n::Lang::Ru), render(B, exposure(0.2f))});
    std::map<PhotoId, std::string> failures;
    for (const auto* f : of_kind<Message::Failed>(messages)) failures[f->photo] = f->text;
    EXPECT_EQ(failures,
              (std::map<PhotoId, std::string>{{B, "en:no frame at bad-b"}, {C, "ru:no frame at bad-c"}}));
    const auto rendered = of_kind<Message::Rendered>(messages);
    ASSERT_EQ(rendered.size(), 1u);
    // A was loaded without a render command and still gets its image, while the failures of B and
    // C do not hold it back.
    EXPECT_EQ(rendered[0]->photo, A);
    // Its frame was never decoded, so a later request makes nothing.
    EXPECT_TRUE(run.batch({render(B, exposure(0.3f))}).empty());
}

TEST(RenderEngine, DifferenceNeedsTheDecodedReferenceAndCarriesNoHistograms) {
    FakeDecoder decoder;
    EngineRun run(decoder.fn());
    (void)run.batch({load(A, "a"), load(B, "b")});
    DifferenceSettings settings;
    settings.enabled = true;

    // C was never loaded, so there is no reference to subtract and the engine sends nothing at all
    // for B.
    const auto none =
        run.batch({render(B, EditRecipe{}, RenderJob{RenderJob::Difference{C, settings, EditRecipe{}}})});
    EXPECT_TRUE(none.empty());

    const auto messages =
        run.batch({render(B, exposure(0.5f), RenderJob{RenderJob::Difference{A, settings, EditRecipe{}}}),
                   render(A, exposure(0.5f))});
    const auto diff = of_kind<Message::Rendered>(messages);
    ASSERT_EQ(diff.size(), 2u);
    for (const auto* r : diff) {
        // B is the difference against A and comes without histograms; A is an ordinary render in
        // the same batch and has them.
        EXPECT_EQ(r->difference, r->photo == B);
        EXPECT_EQ(r->histograms != nullptr, r->photo == A);
    }
}

TEST(RenderEngine, PublicationRendersAtTheProfilesSize) {
    FakeDecoder decoder;
    EngineRun run(decoder.fn());
    PublicationSettings square;
    square.profile = PublicationProfile::Instagram1x1;
    const auto messages =
        run.batch({load(A, "a"), render(A, EditRecipe{}, RenderJob{RenderJob::Publication{square}})});
    const auto out = of_kind<Message::Rendered>(messages);
    ASSERT_EQ(out.size(), 1u);
    // The 40 x 20 frame becomes a 20 x 20 square, so the histograms below count 20 * 20 = 400
    // pixels.
    EXPECT_EQ(out[0]->image.width, 20u);
    EXPECT_EQ(out[0]->image.height, 20u);
    EXPECT_FALSE(out[0]->difference);
    ASSERT_TRUE(out[0]->histograms);
    EXPECT_EQ(out[0]->histograms->pixels, 400u);
}

TEST(RenderEngine, HistogramsCountEveryPixelOfTheResult) {
    const auto frame =
        [](const std::filesystem::path&) -> std::expected<kavelon_image::Rgba8Image, std::string> {
        kavelon_image::Rgba8Image img = test::solid(3, 1, {0, 0, 0, 255});
        // Replaces the three pixels with red, green and a half-transparent grey, four bytes each.
        // The grey one shows that alpha does not keep a pixel out of the counts.
        img.pixels = {255, 0, 0, 255, /**/ 0, 255, 0, 255, /**/ 10, 10, 10, 128};
        return img;
    };
    EngineRun run(frame);
    const auto messages = run.batch({load(A, "a")});
    const auto out = of_kind<Message::Rendered>(messages);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0]->histograms);
    const auto& h = *out[0]->histograms;
    EXPECT_EQ(h.red[255], 1u);
    EXPECT_EQ(h.red[0], 1u);
    EXPECT_EQ(h.red[10], 1u);
    EXPECT_EQ(h.green[255], 1u);
    // Red and green both have a blue value of 0, so this bin holds two.
    EXPECT_EQ(h.blue[0], 2u);
    // Luma 0.2126 R + 0.7152 G + 0.0722 B, rounded.
    EXPECT_EQ(h.luma[54], 1u);
    // Green gives 0.7152 * 255 = 182.4, and red in the check above gives 0.2126 * 255 = 54.2. Grey
    // keeps its value because the weights add up to 1.
    EXPECT_EQ(h.luma[182], 1u);
    EXPECT_EQ(h.luma[10], 1u);
    EXPECT_EQ(h.pixels, 3u);
}

TEST(RenderEngine, SourceSizeIsUpright) {
    kavelon_base::TempDir dir;
    // Orientation 6 turns the stored 64 x 48 on its side, so the reported size must be 48 x 64.
    const auto turned = test::write_jpeg(dir / "turned.jpg", 64, 48, 6);
    EngineRun run(decode_preview);
    const auto messages = run.batch({load(A, turned.string())});
    const auto sizes = of_kind<Message::SourceSize>(messages);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0]->size, (kavelon_image::ImageSize{48, 64}));
}

TEST(RenderEngine, StopsAtTheFirstMessageNobodyReceives) {
    FakeDecoder decoder;
    auto [sender, receiver] = kavelon_base::unbounded_channel<Message>();
    RenderEngine engine(decoder.fn());
    { auto gone = std::move(receiver); }
    // The receiver was destroyed at the end of the inner scope while the sender is still held, so
    // sending fails and process returns false.
    EXPECT_FALSE(engine.process({load(A, "a"), load(B, "b")}, sender));
}

TEST(RenderEngine, RealFilesBringCaptureDataAndWorkingImages) {
    kavelon_base::TempDir dir;
    const auto photo = test::write_jpeg(dir / "photo.jpg", 64, 48, 1);
    test::write_file(dir / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    EngineRun run(decode_preview);
    // The broken file shares a batch with a good one, so the checks below also show that its
    // failure brings no capture data, size or image for B.
    const auto messages = run.batch({load(A, photo.string()), load(B, (dir / "broken.jpg").string())});

    const auto exif = of_kind<Message::Exif>(messages);
    ASSERT_EQ(exif.size(), 1u);
    EXPECT_EQ(exif[0]->photo, A);
    EXPECT_EQ(exif[0]->summary.orientation, 1);
    const auto rendered = of_kind<Message::Rendered>(messages);
    ASSERT_EQ(rendered.size(), 1u);
    // The working image is 40 times the 64 x 48 file, giving 2560 x 1920.
    EXPECT_EQ(rendered[0]->image.width, 2560u);
    EXPECT_EQ(rendered[0]->image.height, 1920u);
    // The file's own size, not the working image's; the broken file has none.
    const auto sizes = of_kind<Message::SourceSize>(messages);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0]->photo, A);
    EXPECT_EQ(sizes[0]->size, (kavelon_image::ImageSize{64, 48}));
    const auto failed = of_kind<Message::Failed>(messages);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0]->text.starts_with("Failed to open the frame: ")) << failed[0]->text;
}

}  // namespace
}  // namespace kavelon_edit::render
