/*
 * Checks the demo tour at three levels: the timer and strip answers with scripted frame times, the
 * steps against a fake that logs the operations they call, and whole runs of the application over
 * generated JPEG files. The driver tests feed tick and then apply, while the step tests call step
 * directly and so need no clock. The application tests start the tour, let run_tour space the
 * frames so that steps fall due, and then compare gallery, marks, tags, stored edits and the print
 * folder with what the steps should have left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "../../kavelon-image/tests/support/image_builders.hpp"
#include "gallery_support.hpp"
#include "kavelon_app/chrome/demo_tour.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "ui_probe.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DEMO_TOUR_STEPS;
using kavelon_app::DemoTour;
using kavelon_app::demo_tour::StripAnswers;
using kavelon_domain::PhotoId;

// ---- The driver, with a scripted frame time and a recording step ----

struct DriverFrame {
    // Seconds since the previous frame; one case passes a negative value on purpose.
    float dt = 0.0f;
    StripAnswers clicks{};
};

struct DriverOutcome {
    std::vector<std::size_t> stepped;  // frames (from 1) in which a step ran
    // False once apply has dropped the tour; drive then ignores the remaining frames.
    bool kept = true;
    bool paused = false;
};

// The driver's frames as the strip runs them: the state shown, the timer,
// then the answers; the step only counts itself.
DriverOutcome drive(DemoTour tour, const std::vector<DriverFrame>& frames) {
    DriverOutcome out;
    for (std::size_t i = 0; i < frames.size() && out.kept; ++i) {
        // Read before tick and apply, so an answer is judged against the state the user saw. The
        // same answer means Pause on a running tour and Continue on a paused one.
        const bool shown = tour.paused;
        const bool due = kavelon_app::demo_tour::tick(tour, frames[i].dt);
        out.kept = kavelon_app::demo_tour::apply(tour, frames[i].clicks, shown, due, [&](DemoTour& t) {
            out.stepped.push_back(i + 1);
            // Advances the tour as a real step would; without it the case that starts at step 10
            // would never reach its end.
            ++t.step;
        });
    }
    out.paused = tour.paused;
    return out;
}

std::vector<DriverFrame> steady(float dt, std::size_t count) { return std::vector<DriverFrame>(count, {dt, {}}); }

TEST(DemoTourDriver, StepsOnTheIntervalOfUnpausedFrameTime) {
    // The three flags are, in order, close, next and pause.
    const StripAnswers next{false, true, false};
    const StripAnswers pause{false, false, true};
    const StripAnswers close{true, false, false};
    DemoTour paused;
    paused.paused = true;
    DemoTour last;
    // One step short of the end: the first due step takes it to 11, after which neither the timer
    // nor Next may step.
    last.step = 10;
    // Together the cases fix the timer's rules. One second is too short for a step and 1.2 is
    // enough. With frames of 0.5 the step comes at 1.5 and the timer restarts from zero: a carried
    // remainder of 0.3 would bring the next step at frame 5, not 6. In the Continue case the first
    // second passes while still paused, so only 1.0 + 0.3 counts and the step falls in frame 3.
    const struct {
        const char* what;
        DemoTour tour;
        std::vector<DriverFrame> frames;
        DriverOutcome expected;
    } cases[] = {
        {"half a second each: every third frame", {}, steady(0.5f, 9), {{3, 6, 9}, true, false}},
        {"paused: none however long", paused, steady(1.0f, 10), {{}, true, true}},
        {"paused: Next still steps", paused, {{1.0f, {}}, {1.0f, next}, {1.0f, {}}}, {{2}, true, true}},
        {"Next keeps the timer", {}, {{0.5f, {}}, {0.5f, next}, {0.5f, {}}}, {{2, 3}, true, false}},
        {"Pause in the frame a step falls due still steps",
         {},
         {{0.6f, {}}, {0.6f, pause}, {5.0f, {}}},
         {{2}, true, true}},
        {"Continue runs the timer again", paused, {{1.0f, pause}, {1.0f, {}}, {0.3f, {}}}, {{3}, true, false}},
        {"a ten-second frame gives one step", {}, {{10.0f, {}}, {0.1f, {}}, {10.0f, {}}}, {{1, 3}, true, false}},
        {"negative time does not count", {}, {{-5.0f, {}}, {1.0f, {}}, {0.2f, {}}}, {{3}, true, false}},
        {"at step 11 nothing more happens", last, {{1.2f, {}}, {1.2f, {}}, {0.0f, next}}, {{1}, true, false}},
        {"Close drops the tour and steps nothing", {}, {{0.7f, {}}, {0.7f, close}}, {{}, false, false}},
    };
    for (const auto& c : cases) {
        // The tour is passed by value, so the shared starting states stay unchanged between cases.
        const DriverOutcome got = drive(c.tour, c.frames);
        EXPECT_EQ(got.stepped, c.expected.stepped) << c.what;
        EXPECT_EQ(got.kept, c.expected.kept) << c.what;
        EXPECT_EQ(got.paused, c.expected.paused) << c.what;
    }
}

// ---- The steps, against a recording fake of the operations ----

class RecordingTourApp final : public kavelon_app::DemoTourApp {
public:
    std::optional<std::vector<PhotoId>> frames;  // none: still loading
    // When true, the tour finds a tag already there and creates none.
    bool tags = false;
    // When set, create_tag fails with this text.
    std::optional<std::string> tag_failure;
    // The operations that change something, in call order; the const queries leave no entry.
    std::vector<std::string> calls;

    std::optional<std::vector<PhotoId>> frame_ids() const override { return frames; }
    void toggle_selection(const PhotoId& id) override {
        calls.push_back("select " + id.text());
        selected.push_back(id);
    }
    std::vector<PhotoId> comparison_set() const override { return selected; }
    void start_comparison(kavelon_ui::UiContext&) override {
        calls.push_back("compare");
        // From here first_compare_recipe has a value. With a single frame this is never reached,
        // and the recipe and crop steps have nothing to work on.
        recipe = kavelon_domain::EditRecipe{};
    }
    std::optional<kavelon_domain::EditRecipe> first_compare_recipe() const override { return recipe; }
    void set_compare_recipe(const kavelon_domain::EditRecipe& r) override {
        calls.push_back("recipe turn=" + std::to_string(r.rotation_quarters) + " bright=" + std::to_string(r.brightness) +
                        " contrast=" + std::to_string(r.contrast));
        // Kept so that the next step reads it back: the brightness change must still carry the
        // turn made before it.
        recipe = r;
    }
    void set_compare_crop(const kavelon_domain::NormalizedCrop& c) override {
        calls.push_back("crop " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) + " " +
                        std::to_string(c.height));
    }
    void toggle_reject(const PhotoId& id) override {
        calls.push_back("reject " + id.text());
        // Lets any_marked_for_deletion answer true for the review that follows the rejection.
        marked = true;
    }
    bool any_marked_for_deletion() const override { return marked; }
    void request_deletion_review() override { calls.push_back("review"); }
    bool has_tags() const override { return tags; }
    std::expected<void, std::string> create_tag(std::string_view name, kavelon_domain::TagColor c) override {
        calls.push_back("tag " + std::string(name) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                        std::to_string(c.b));
        // The call is logged before it fails, so a refused tag is still the last entry.
        if (tag_failure) return std::unexpected(*tag_failure);
        return {};
    }
    void export_plain(const fs::path& folder, const std::vector<PhotoId>& ids) override {
        std::string line = "export " + folder.string();
        for (const PhotoId& id : ids) line += " " + id.text();
        calls.push_back(line);
    }

private:
    std::vector<PhotoId> selected;
    std::optional<kavelon_domain::EditRecipe> recipe;
    bool marked = false;
};

struct StepRun {
    std::vector<std::string> calls;
    DemoTour tour;
};

// Steps the tour `count` times, or until it finishes.
StepRun run_steps(RecordingTourApp& app, std::size_t count = 20) {
    kavelon_ui::HeadlessUi ui;
    DemoTour tour;
    // Set by hand because these tests bypass start_demo_tour, which fills it in the application.
    tour.print_dir = "/photos/print";
    // The limit matters when a step keeps waiting: with a loading gallery the tour stays at step 0
    // and would never finish. The default of 20 leaves room for all 11 steps. Results of single
    // steps are dropped here, so a test that needs an error runs its own loop.
    for (std::size_t i = 0; i < count && !tour.finished(); ++i) {
        (void)kavelon_app::demo_tour::step(tour, app, ui);
    }
    return {app.calls, tour};
}

std::vector<PhotoId> ids(std::initializer_list<const char*> texts) { return app_test::photo_ids(texts); }

TEST(DemoTourSteps, WalkTheApplicationsOwnOperationsInOrder) {
    RecordingTourApp app;
    // Six frames are on offer, but only the first two may be selected and exported.
    app.frames = ids({"a", "b", "c", "d", "e", "f"});
    const StepRun run = run_steps(app);
    // The second recipe line still has turn=1: the step alters the recipe it reads back instead of
    // starting a new one. The numbers carry six decimals because the fake formats them with
    // std::to_string.
    const std::vector<std::string> expected{
        "select a",
        "select b",
        "compare",
        "recipe turn=1 bright=0.000000 contrast=0.000000",
        "recipe turn=1 bright=0.200000 contrast=0.100000",
        "crop 0.100000 0.100000 0.800000 0.800000",
        "reject a",
        "review",
        "tag Демо 229,57,53",
        "export /photos/print a b",
    };
    EXPECT_EQ(run.calls, expected);
    EXPECT_EQ(run.tour.step, DEMO_TOUR_STEPS);
    EXPECT_FALSE(run.tour.stop_reason);
}

TEST(DemoTourSteps, WaitOnALoadingGalleryAndStopOnAnEmptyOne) {
    RecordingTourApp loading;
    const StepRun waiting = run_steps(loading, 5);
    // Five calls without a frame list must not move the tour on.
    EXPECT_EQ(waiting.tour.step, 0u);
    EXPECT_TRUE(waiting.calls.empty());

    RecordingTourApp empty;
    // An empty list is a loaded gallery without photos, unlike no list at all, which means still
    // loading.
    empty.frames.emplace();
    const StepRun stopped = run_steps(empty);
    // Stopping also moves the step to the end, so finished() holds and only stop_reason tells a
    // stop from a completed tour.
    EXPECT_EQ(stopped.tour.step, DEMO_TOUR_STEPS);
    EXPECT_TRUE(stopped.tour.stop_reason);
    EXPECT_TRUE(stopped.calls.empty());
}

TEST(DemoTourSteps, StepsWithoutTheirSubjectDoNothingAndTheTourGoesOn) {
    RecordingTourApp one;
    one.frames = ids({"a"});
    // With a tag present, the expected calls contain no tag line.
    one.tags = true;
    const StepRun run = run_steps(one);
    // One frame: no comparison, so no recipe or crop; step 9 exports it.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"select a", "reject a", "review", "export /photos/print a"}));
    EXPECT_EQ(run.tour.step, DEMO_TOUR_STEPS);
    EXPECT_FALSE(run.tour.stop_reason);
}

TEST(DemoTourSteps, AFailedTagStopsTheTour) {
    RecordingTourApp app;
    app.frames = ids({"a", "b"});
    app.tag_failure = "refused";
    kavelon_ui::HeadlessUi ui;
    DemoTour tour;
    // Ends because the failure itself finishes the tour, which leaves the refused result in last.
    std::expected<void, std::string> last;
    while (!tour.finished()) last = kavelon_app::demo_tour::step(tour, app, ui);
    EXPECT_EQ(last, std::unexpected(std::string("refused")));
    EXPECT_TRUE(tour.stop_reason);
    EXPECT_EQ(app.calls.back(), "tag Демо 229,57,53");  // nothing exported
    const std::size_t before = app.calls.size();
    // A step on a finished tour reports success and calls nothing, so a late call does no harm.
    EXPECT_TRUE(kavelon_app::demo_tour::step(tour, app, ui));
    EXPECT_EQ(app.calls.size(), before);
}

// ---- The real application over a folder of six photos ----

class DemoTourRun : public app_test::UiProbe {
protected:
    void SetUp() override {
        UiProbe::SetUp();
        app->startup.desktop = true;
        // The test keeps its own pointer to this backend, so it can read the stored recipes from
        // edits->rows after a run.
        app->catalogue.edits.attach_backend(edits);
        // Starts with no stored settings and shares the fixture's journal with the edits backend.
        app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
        frame();
    }

    // `count` small photos of distinct colours, and their bytes by name.
    fs::path photos(int count) {
        const fs::path folder = tmp / ("photos" + std::to_string(count));
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            kavelon_test::Bytes rgb(48 * 32 * 3);
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                // Red rises and green falls with the index: photo 0 has 0 and 255, photo 5 has 200
                // and 55. From index 7 on the values leave the byte range and would wrap.
                rgb[p] = static_cast<std::uint8_t>(40 * i);
                rgb[p + 1] = static_cast<std::uint8_t>(255 - 40 * i);
                rgb[p + 2] = static_cast<std::uint8_t>(p % 256);
            }
            // Gives four digits for indexes 0 to 9 only.
            const std::string name = "IMG_000" + std::to_string(i) + ".jpg";
            const auto jpeg = kavelon_test::encode_jpeg(rgb, 48, 32);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            // Keyed by the path as built from tmp, not the canonical one, so lookups must use the
            // folder this method returned.
            originals[folder / name] = std::string(jpeg.begin(), jpeg.end());
        }
        return folder;
    }

    static std::string bytes_of(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
        // mismatch and not as an exception.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A frame this long after the last one.
    void frame_after(double seconds) {
        // frame() adds its own sixtieth of a second, which is taken off here so that the total
        // comes to the requested time.
        time_ += seconds - 1.0 / 60.0;
        frame();
    }

    // Frames a step's time apart until the tour is done and its copy
    // written; false after twenty seconds.
    bool run_tour() {
        // Real time, unlike the scripted clock of the frames: it bounds the wait if the tour or
        // its export never ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A tour that is gone counts as done, as does one that stopped early; callers check
            // stop_reason themselves.
            const bool done = !app->sources.demo_tour || app->sources.demo_tour->finished();
            // The export can outlast the last step, so the print folder is complete only once the
            // routing session is gone.
            if (done && !app->exports.routing_session) return true;
            // 1.25 seconds is past the step interval, so an unpaused tour gets a step in each such
            // frame. After the end, short frames just poll the export.
            frame_after(done ? 0.02 : 1.25);
            // Scripted time passes at once, so work done outside the frames needs a real pause to
            // get on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<std::string> print_files(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error code turns a missing print folder into an empty list instead of an exception.
        for (const auto& entry : fs::directory_iterator(fs::canonical(folder) / "print", ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, and the tests compare with a sorted list.
        std::sort(names.begin(), names.end());
        return names;
    }

    void expect_originals_untouched() {
        for (const auto& [path, bytes] : originals) EXPECT_EQ(bytes_of(path), bytes) << path;
    }

    kavelon_base::TempDir tmp;
    // Uses the journal of the base class, which is constructed before this member.
    std::shared_ptr<app_test::JournalEdits> edits = std::make_shared<app_test::JournalEdits>(journal);
    std::map<fs::path, std::string> originals;
};

TEST_F(DemoTourRun, WalksSixPhotosAndExportsCopiesIntoThePrintFolder) {
    const fs::path folder = photos(6);
    app->start_demo_tour(folder, ui);
    ASSERT_TRUE(app->sources.demo_tour);
    EXPECT_EQ(app->sources.demo_tour->print_dir, fs::canonical(folder) / "print");

    // The gallery is installed later in the frame: step 0 waits for it.
    frame_after(1.3);
    ASSERT_TRUE(app->sources.demo_tour);
    // The frame was longer than the interval, so a step was due; it stays at 0 because there are
    // no frames to work on yet. The strip counts from one and shows this as step 1.
    EXPECT_EQ(app->sources.demo_tour->step, 0u);
    const std::string strip = app_test::screen_text();
    EXPECT_TRUE(has(strip, "Step 1 of 11")) << strip;
    EXPECT_TRUE(has(strip, "Opening the folder and building the gallery")) << strip;

    ASSERT_TRUE(run_tour());
    ASSERT_TRUE(app->sources.demo_tour);
    EXPECT_FALSE(app->sources.demo_tour->stop_reason);
    const std::string finished = drawn();
    EXPECT_TRUE(has(finished, "The demo tour has finished")) << finished;
    EXPECT_FALSE(has(finished, "Pause"));

    ASSERT_TRUE(app->gallery.gallery);
    const auto& items = app->gallery.gallery->items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(app->compare.started, 1u);
    EXPECT_TRUE(app->compare.open);
    EXPECT_TRUE(app->catalogue.marks.is_marked(items[0].id));
    // Only the first frame is rejected, and the review step leaves it queued without deleting the
    // file.
    EXPECT_EQ(app->catalogue.marks.panel().queue.size(), 1u);
    const auto tags = app->catalogue.tags.catalog().tags();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name.text(), "Демо");
    EXPECT_EQ(tags[0].color, (kavelon_domain::TagColor{229, 57, 53}));
    // The synchronised edits reached both frames' stored recipes.
    for (std::size_t i = 0; i < 2; ++i) {
        // Both compared frames must have a row, which shows that an edit made on one reached the
        // other.
        const auto row = edits->rows.find(items[i].id);
        ASSERT_NE(row, edits->rows.end());
        EXPECT_EQ(row->second.recipe.rotation_quarters, 1);
        EXPECT_FLOAT_EQ(row->second.recipe.brightness, 0.2f);
        EXPECT_FLOAT_EQ(row->second.recipe.contrast, 0.1f);
        EXPECT_EQ(row->second.recipe.crop, kavelon_domain::NormalizedCrop::make(0.1f, 0.1f, 0.8f, 0.8f));
    }
    // Originals and edited copies of the two compared frames, flat.
    EXPECT_EQ(print_files(folder),
              (std::vector<std::string>{"IMG_0000.jpg", "IMG_0000_ed.jpg", "IMG_0001.jpg", "IMG_0001_ed.jpg"}));
    // The copy without the _ed suffix must be byte for byte the original, although its frame has
    // edits.
    EXPECT_EQ(bytes_of(fs::canonical(folder) / "print" / "IMG_0001.jpg"), originals[folder / "IMG_0001.jpg"]);
    expect_originals_untouched();
    EXPECT_EQ(app->active_routing_folder(), (fs::canonical(folder) / "print").string());
    EXPECT_FALSE(app->exports.layout.by_tags);
    EXPECT_FALSE(app->exports.layout.for_print);
}

TEST_F(DemoTourRun, OneFrameIsExportedAloneWithoutAComparison) {
    const fs::path folder = photos(1);
    app->start_demo_tour(folder, ui);
    ASSERT_TRUE(run_tour());
    EXPECT_EQ(app->compare.started, 0u);
    // No comparison means no recipe, so there is no edited copy beside the plain one.
    EXPECT_EQ(print_files(folder), std::vector<std::string>{"IMG_0000.jpg"});
    expect_originals_untouched();
}

TEST_F(DemoTourRun, TheStoredLayoutDoesNotShapeTheExportAndTakenNamesAreKept) {
    const fs::path folder = photos(6);
    // Turns on options that would sort the copies into other places or make links of them. The
    // tour must still write plain files straight into the print folder.
    auto& layout = app->exports.layout;
    layout.by_tags = true;
    layout.by_orientation = true;
    layout.for_print = true;
    layout.formats = {"10x15"};
    layout.links = true;
    fs::create_directories(folder / "print");
    // Occupies the name of the first frame's plain copy; the export has to leave these contents
    // alone.
    std::ofstream(folder / "print" / "IMG_0000.jpg") << "kept";
    // An existing tag makes the tour skip its own, so the catalogue must still hold exactly this
    // one at the end.
    ASSERT_TRUE(app->catalogue.tags.create_tag("Люди", {1, 2, 3}));
    app->start_demo_tour(folder, ui);
    ASSERT_TRUE(run_tour());
    EXPECT_EQ(bytes_of(folder / "print" / "IMG_0000.jpg"), "kept");
    EXPECT_EQ(print_files(folder),
              (std::vector<std::string>{"IMG_0000.jpg", "IMG_0000_ed.jpg", "IMG_0001.jpg", "IMG_0001_ed.jpg"}));
    EXPECT_FALSE(fs::is_symlink(folder / "print" / "IMG_0001.jpg"));
    const auto tags = app->catalogue.tags.catalog().tags();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name.text(), "Люди");
    expect_originals_untouched();
}

TEST_F(DemoTourRun, AnEmptyFolderStopsTheTour) {
    const fs::path folder = tmp / "empty";
    fs::create_directories(folder);
    // The folder is not empty on disk, so the stop depends on there being no photographs, not on
    // there being no files.
    std::ofstream(folder / "notes.txt") << "no photos";
    app->start_demo_tour(folder, ui);
    ASSERT_TRUE(run_tour());
    ASSERT_TRUE(app->sources.demo_tour);
    EXPECT_TRUE(app->sources.demo_tour->stop_reason);
    const std::string text = drawn();
    EXPECT_TRUE(has(text, "The demo tour stopped: the chosen folder has no photographs")) << text;
    EXPECT_FALSE(has(text, "Next"));
    // Starting the tour only works out the print path; the folder must not appear when nothing is
    // exported.
    EXPECT_FALSE(fs::exists(folder / "print"));
}

TEST_F(DemoTourRun, TheStripLiesAboveTheToolbarAndItsButtonsWork) {
    app->start_demo_tour(photos(4), ui);
    // Gives the gallery a limited number of short frames to load in, with a real pause after each.
    for (int i = 0; i < 2000 && !app->gallery.gallery; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(app->gallery.gallery);
    // The strip's room is known from the frame after its first: on a busy
    // machine the gallery can come in before that first frame.
    frame();
    ImGuiWindow* strip = window_named("kavelon_demo_tour");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(toolbar(), nullptr);
    EXPECT_EQ(strip->Pos.y, 0.0f);
    EXPECT_GE(toolbar()->Pos.y, strip->Pos.y + strip->Size.y);
    EXPECT_TRUE(has(app_test::screen_text(), app->sources.demo_tour->print_dir.string()));

    ASSERT_TRUE(click(strip, "Pause"));
    EXPECT_TRUE(app->sources.demo_tour->paused);
    // Read rather than assumed, since the step reached depends on how long loading took. The tour
    // is already paused, so the timer cannot add a step and Next alone accounts for the increase.
    const std::uint64_t step = app->sources.demo_tour->step;
    ASSERT_TRUE(click(window_named("kavelon_demo_tour"), "Next"));
    EXPECT_EQ(app->sources.demo_tour->step, step + 1);
    ASSERT_TRUE(click(window_named("kavelon_demo_tour"), "Continue"));
    EXPECT_FALSE(app->sources.demo_tour->paused);

    // Counts the repaint requests with a delay of 0.1, by which this test recognises the tour's
    // own.
    const auto tour_repaints = [&] {
        const auto delays = ui.recording_repainter().delays();
        return std::count(delays.begin(), delays.end(), 0.1);
    };
    const auto held = tour_repaints();
    frame();
    // One frame with the strip open adds exactly one request; after Close the count must stand
    // still.
    EXPECT_EQ(tour_repaints(), held + 1);
    ASSERT_TRUE(click(window_named("kavelon_demo_tour"), "Close"));
    EXPECT_FALSE(app->sources.demo_tour);
    const auto closed = tour_repaints();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(tour_repaints(), closed);
    EXPECT_EQ(window_named("kavelon_demo_tour"), nullptr);
    ASSERT_NE(toolbar(), nullptr);
    // With the strip gone the toolbar takes back the top edge.
    EXPECT_EQ(toolbar()->Pos.y, 0.0f);
}

TEST_F(DemoTourRun, TheDemoFolderOfTheCommandLineStartsTheTourOnTheFirstFrame) {
    const fs::path folder = photos(4);
    app->startup.requested_demo = folder;
    frame();
    // The request is used up by the frame that serves it, so later frames do not start the tour
    // again.
    EXPECT_FALSE(app->startup.requested_demo);
    ASSERT_TRUE(app->sources.demo_tour);
    EXPECT_EQ(app->sources.demo_tour->step, 0u);
    EXPECT_EQ(app->gallery.source,
              (kavelon_domain::PhotoSource{kavelon_domain::LocalSource{fs::canonical(folder).string()}}));

    // A second application gives the failing request a clean start. The swap puts it behind the
    // fixture's app pointer, while the first one lives on in other until the test ends.
    auto other = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
    std::swap(app, other);
    app->startup.desktop = true;
    // A file where a folder is needed: the path exists, but it cannot be opened as a photo folder.
    const fs::path file = folder / "IMG_0000.jpg";
    app->startup.requested_demo = file;
    const std::string text = drawn();
    EXPECT_FALSE(app->sources.demo_tour);
    EXPECT_FALSE(app->gallery.source);
    EXPECT_EQ(app->chrome.status, "Failed to open the folder: " + file.string());
    EXPECT_TRUE(has(text, "Demo tour"));  // the start screen as usual
}

}  // namespace
