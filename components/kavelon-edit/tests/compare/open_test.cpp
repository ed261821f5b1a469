/*
 * Exercises open_comparison from request to finished view: which photos are accepted, how the
 * stored panel state and recipes are applied, and what is reported. The fixture builds requests
 * whose read_ui_state callback counts its calls and returns the stored member, while detached()
 * supplies services that start no worker. The result holds an optional status text and an optional
 * comparison. Both can be set at once, since a failed state read is reported without keeping the
 * view from opening.
 */
#include "kavelon_edit/compare/open.hpp"

#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_settings::CompareUiLoad;
using kavelon_settings::CompareUiState;
using kavelon_settings::EditPanelMode;
using kavelon_settings::EditPanelSide;
using test::exposure;

// No worker: these tests look at the view alone.
CompareServices detached() {
    CompareServices services;
    services.textures = std::make_shared<test::RecordingTextures>();
    // Two channels are made and one end of each is handed to the view. The opposite ends die when
    // the lambda returns, so requests reach nobody and no message ever arrives.
    services.spawn = [](std::shared_ptr<kavelon_base::Repainter>, render::DecodeFn) {
        auto [commands, unused_commands] = kavelon_base::unbounded_channel<render::Command>();
        auto [unused_messages, messages] = kavelon_base::unbounded_channel<render::Message>();
        return render::EngineChannels{std::move(commands), std::move(messages)};
    };
    return services;
}

// The first `local` photos get a path and the rest have none: candidates(1, 3) gives one local
// photo followed by three remote ones. The size of `out` before the push serves as the index.
std::vector<OpenCandidate> candidates(std::size_t local, std::size_t remote = 0) {
    std::vector<OpenCandidate> out;
    for (const auto& f : test::frames(local + remote)) {
        const bool is_local = out.size() < local;
        out.push_back({f.id, f.name, is_local ? std::optional(f.path) : std::nullopt});
    }
    return out;
}

class OpenComparison : public ::testing::Test {
protected:
    // The tests compare English texts. TearDown sets Russian afterwards, so the choice does not
    // leak into later tests.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // The callback reads `stored` when it is called, not when the request is built. It captures
    // the fixture, so it must not outlive the test.
    OpenRequest request(std::vector<OpenCandidate> photos, bool single = false) {
        OpenRequest r;
        r.photos = std::move(photos);
        r.single_editor = single;
        r.read_ui_state = [this] {
            ++state_reads;
            return stored;
        };
        return r;
    }

    int state_reads = 0;
    CompareUiLoad stored;
};

// Only local frames count towards the limits: 2+2 opens with two frames, while 1+3 is refused
// although four photos were picked. Five local frames are refused, not cut down to four. The
// single editor takes one frame even when three are offered.
TEST_F(OpenComparison, OpensOnlyWithTwoToFourLocalFrames) {
    const std::string needs = "Comparison needs 2–4 local frames.";
    const std::string editing = "Editing needs the frame's local file";
    struct Case {
        std::size_t local, remote;
        bool single;
        std::optional<std::string> refusal;
        std::size_t frames;
    } cases[] = {
        {1, 0, false, needs, 0},       {2, 0, false, std::nullopt, 2}, {4, 0, false, std::nullopt, 4},
        {5, 0, false, needs, 0},       {1, 3, false, needs, 0},        {2, 2, false, std::nullopt, 2},
        {1, 0, true, std::nullopt, 1}, {0, 1, true, editing, 0},       {3, 0, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        // The counter runs on across the cases, so each compares the difference. A refusal must
        // come before the stored state is read, hence zero reads; an opened view reads it once.
        const int reads_before = state_reads;
        Opened opened = open_comparison(request(candidates(c.local, c.remote), c.single), detached());
        const std::string at =
            std::to_string(c.local) + "+" + std::to_string(c.remote) + (c.single ? " single" : "");
        EXPECT_EQ(opened.status, c.refusal) << at;
        EXPECT_EQ(opened.comparison.has_value(), !c.refusal) << at;
        EXPECT_EQ(state_reads - reads_before, c.refusal ? 0 : 1) << at;
        if (opened.comparison) {
            EXPECT_EQ(opened.comparison->entries.size(), c.frames) << at;
        }
    }
}

TEST_F(OpenComparison, TheSingleEditorEditsTheViewersPhotoOnly) {
    auto photos = candidates(1, 1);
    // After the swap the first photo is the remote one. The single editor must refuse it and not
    // fall back to the local photo behind it.
    std::swap(photos[0], photos[1]);  // the viewer's photo has no local file
    EXPECT_FALSE(open_comparison(request(photos, true), detached()).comparison);
}

TEST_F(OpenComparison, TakesTheStoredSwitchesAndReportsAFailedRead) {
    stored.state.side = EditPanelSide::Left;
    stored.state.edit = EditPanelMode::Hidden;
    stored.state.view = false;
    stored.state.histogram = true;
    // A status beside a usable state stands for a read that failed: the view opens with that state
    // and passes the text on.
    stored.status = i18n::Message::verbatim("Failed to read the comparison state: disk");
    Opened opened = open_comparison(request(candidates(3)), detached());
    ASSERT_TRUE(opened.comparison);
    EXPECT_EQ(opened.status, stored.status);
    const Comparison& view = *opened.comparison;
    EXPECT_EQ(view.ui_state(), stored.state);
    EXPECT_FALSE(view.sync_view);
    EXPECT_TRUE(view.show_histogram);
    EXPECT_FALSE(view.single_editor);
}

TEST_F(OpenComparison, TheSingleEditorShowsThePanelAndKeepsTheStoredFullScreen) {
    stored.state.fullscreen = true;
    stored.state.edit = EditPanelMode::Hidden;
    Opened opened = open_comparison(request(candidates(1), true), detached());
    ASSERT_TRUE(opened.comparison);
    const Comparison& view = *opened.comparison;
    EXPECT_TRUE(view.single_editor);
    // The stored full screen is not applied to the single editor, yet ui_state() still reports it,
    // so saving that state keeps the comparison's setting. The panel mode differs: Hidden is
    // replaced by Shown in both places.
    EXPECT_FALSE(view.fullscreen);
    EXPECT_EQ(view.edit_panel, EditPanelMode::Shown);
    EXPECT_TRUE(view.ui_state().fullscreen);
    EXPECT_EQ(view.ui_state().edit, EditPanelMode::Shown);
}

TEST_F(OpenComparison, MarksQueuedFramesAndCarriesTheGoldenFlag) {
    const auto photos = candidates(3);
    // The second id belongs to no frame of the view and must leave no mark. Marks follow the frame
    // order, so queuing the third photo gives {0, 0, 1}.
    const kavelon_domain::DeletionQueue queue(std::vector<PhotoId>{photos[2].id, PhotoId("local:other")});
    OpenRequest r = request(photos);
    r.deletion = &queue;
    r.golden = true;
    r.overlay.visible = true;
    Opened opened = open_comparison(std::move(r), detached());
    ASSERT_TRUE(opened.comparison);
    EXPECT_EQ(opened.comparison->marks, (std::vector<std::uint8_t>{0, 0, 1}));
    // Marks taken from the queue at opening are not a change made in the view.
    EXPECT_FALSE(opened.comparison->marks_changed);
    EXPECT_TRUE(opened.comparison->golden_mode);
    EXPECT_TRUE(opened.comparison->overlay.visible);
}

TEST_F(OpenComparison, StoredRecipesAreSeededAsTheyAreAndSetOnesNormalised) {
    EditRecipe stored_recipe = exposure(0.4f);
    stored_recipe.straighten = 0.004f;  // normalising would level it
    OpenRequest r = request(candidates(2));
    std::vector<PhotoId> asked;
    // The callback is asked for the frames in view order, once each, and may answer for just some
    // of them. Frame 0 gets no pair here.
    r.stored_recipes = [&](std::span<const CompareFrame> frames) {
        for (const auto& f : frames) asked.push_back(f.id);
        return RecipePairs{{frames[1].id, stored_recipe}};
    };
    Opened opened = open_comparison(std::move(r), detached());
    ASSERT_TRUE(opened.comparison);
    Comparison& view = *opened.comparison;
    EXPECT_EQ(asked, view.photo_ids());
    EXPECT_EQ(view.entries[1].recipe, stored_recipe);
    EXPECT_FALSE(view.can_undo());

    view.sync_edits = false;
    // The same recipe now goes through set_recipe, which normalises: the tilt of 0.004 becomes 0
    // while the exposure stays. With syncing off, frame 0 is left out of it.
    view.set_recipe(1, stored_recipe);
    EXPECT_EQ(view.entries[1].recipe.straighten, 0.0f);
    EXPECT_EQ(view.entries[1].recipe.exposure, 0.4f);
}

}  // namespace
}  // namespace kavelon_edit
