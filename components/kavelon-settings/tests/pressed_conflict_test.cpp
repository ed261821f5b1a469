/*
 * Checks how key bindings answer two questions: was an action's chord pressed in this frame, and
 * which other action already uses a chord where both are read. The first part feeds hand-made
 * frames of presses and held modifiers to pressed() and zoom_level(). The second asks conflict()
 * about the default bindings and about changed ones. Overrides made with set_slot affect both
 * answers, since both work on the chords in effect and not on the defaults.
 */
#include <gtest/gtest.h>

#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_settings {
namespace {

constexpr Modifiers NONE{};
// Ctrl sets the first and the fourth flag together. COMMAND_ONLY sets just the fourth, and the
// tests expect it to match Ctrl chords as well.
constexpr Modifiers CTRL{true, false, false, true};
constexpr Modifiers COMMAND_ONLY{false, false, false, true};
constexpr Modifiers SHIFT{false, true, false, false};
constexpr Modifiers CTRL_SHIFT{true, true, false, true};
constexpr Modifiers ALT{false, false, true, false};

// Holds the presses and the modifiers held for the frame side by side, because the two may
// disagree. Each use keeps the Frame alive until the call that reads its input has returned, so
// the input may refer to the presses stored here.
struct Frame {
    std::vector<KeyPress> presses;
    Modifiers held;
    KeyInput input() const { return {presses, held}; }
};

// A press is matched with the modifiers it carries, not with those held for the frame. Ctrl going
// down after Z therefore gives no Ctrl+Z, while Ctrl+Z still counts when Ctrl is up again by then.
// The match is exact, so an extra Shift or Alt breaks it. One matching press is enough, wherever
// it stands among the others, and an auto-repeated press counts like a first one.
TEST(Pressed, ExactModifiersOfEachPressAndRepeats) {
    const struct {
        std::string_view what;
        Action action;
        Frame frame;
        bool pressed;
    } cases[] = {
        {"Ctrl+Z", Action::CompareUndo, {{{Key::Z, CTRL, false}}, CTRL}, true},
        {"command counts as Ctrl", Action::CompareUndo, {{{Key::Z, COMMAND_ONLY, false}}, COMMAND_ONLY}, true},
        {"Ctrl+Shift+Z is not Ctrl+Z", Action::CompareUndo, {{{Key::Z, CTRL_SHIFT, false}}, CTRL_SHIFT}, false},
        {"Z alone", Action::CompareUndo, {{{Key::Z, NONE, false}}, NONE}, false},
        {"Z while Ctrl held", Action::CompareReset, {{{Key::R, CTRL, false}}, CTRL}, false},
        {"Alt breaks the match", Action::GallerySelect, {{{Key::Space, ALT, false}}, ALT}, false},
        {"auto-repeat counts", Action::GalleryNext, {{{Key::ArrowRight, NONE, true}}, NONE}, true},
        {"second default", Action::GalleryMarkRejected, {{{Key::Backspace, NONE, false}}, NONE}, true},
        {"Ctrl pressed only after Z", Action::CompareUndo, {{{Key::Z, NONE, false}}, CTRL}, false},
        {"Ctrl released again within the frame", Action::CompareUndo, {{{Key::Z, CTRL, false}}, NONE}, true},
        {"Z alone, then Ctrl+Z", Action::CompareUndo, {{{Key::Z, NONE, false}, {Key::Z, CTRL, false}}, CTRL}, true},
        {"other keys first", Action::ViewerFit,
         {{{Key::A, NONE, false}, {Key::Unlisted, NONE, false}, {Key::B, NONE, true}}, NONE}, true},
        {"shifted chord", Action::GalleryCycleEditFilter, {{{Key::V, SHIFT, false}}, SHIFT}, true},
        {"no presses", Action::GallerySelect, {{}, NONE}, false},
    };
    const KeyBindings defaults;
    for (const auto& c : cases) EXPECT_EQ(defaults.pressed(c.action, c.frame.input()), c.pressed) << c.what;
}

// Typing plus on the main row arrives as Shift and the equals key, so that pair is treated as a
// plain plus: Shift is used up by the character. Adding Ctrl makes it Ctrl and plus, which is
// another chord. The keypad key is plus already, so Shift there remains an extra modifier and the
// match fails.
TEST(Pressed, PlusTypedOnTheMainRowIsShiftAndEquals) {
    KeyBindings only_plus;
    // With this default left in place, the plain "=" row would zoom and could not show that "="
    // differs from plus.
    only_plus.set_slot(Action::ViewerZoomIn, 1, Slot::Cleared);  // the "=" default
    const struct {
        std::string_view what;
        Frame frame;
        bool zooms;
    } cases[] = {
        {"Shift and =", {{{Key::Equals, SHIFT, false}}, SHIFT}, true},
        {"plain = is no plus", {{{Key::Equals, NONE, false}}, NONE}, false},
        {"keypad +", {{{Key::Plus, NONE, false}}, NONE}, true},
        {"Shift and keypad + is no plain plus", {{{Key::Plus, SHIFT, false}}, SHIFT}, false},
        {"Ctrl, Shift and = is Ctrl and plus, not plus", {{{Key::Equals, CTRL_SHIFT, false}}, CTRL_SHIFT}, false},
        {"Shift and minus", {{{Key::Minus, SHIFT, false}}, SHIFT}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(only_plus.pressed(Action::ViewerZoomIn, c.frame.input()), c.zooms) << c.what;

    // A chord of Shift and "=" itself still answers to it.
    KeyBindings shifted;
    // The translation to plus is an additional reading of the press and does not replace the
    // literal one, so this binding must still work.
    shifted.set_slot(Action::GallerySelect, 0, Slot::Chord(shift(Key::Equals)));
    EXPECT_TRUE(shifted.pressed(Action::GallerySelect, Frame{{{Key::Equals, SHIFT, false}}, SHIFT}.input()));
}

TEST(Pressed, FollowsOverridesAndDoesNotConsume) {
    KeyBindings b;
    // Setting slot 0 replaces the default Space, so Space stops selecting and Ctrl+K takes over.
    b.set_slot(Action::GallerySelect, 0, Slot::Chord(ctrl(Key::K)));
    // Clearing slot 1 removes Backspace alone; slot 0 with Delete goes on working.
    b.set_slot(Action::GalleryMarkRejected, 1, Slot::Cleared);
    const Frame space{{{Key::Space, NONE, false}}, NONE};
    EXPECT_FALSE(b.pressed(Action::GallerySelect, space.input()));
    EXPECT_TRUE(b.pressed(Action::GallerySelect, Frame{{{Key::K, CTRL, false}}, CTRL}.input()));
    EXPECT_FALSE(b.pressed(Action::GalleryMarkRejected, Frame{{{Key::Backspace, NONE, false}}, NONE}.input()));
    EXPECT_TRUE(b.pressed(Action::GalleryMarkRejected, Frame{{{Key::Delete, NONE, false}}, NONE}.input()));
    // One Escape answers every action asked about it in the frame.
    const Frame escape{{{Key::Escape, NONE, false}}, NONE};
    // pressed() leaves the input as it is, so a caller that wants one Escape to do one thing has
    // to decide the order itself.
    EXPECT_TRUE(b.pressed(Action::DialogClose, escape.input()));
    EXPECT_TRUE(b.pressed(Action::GalleryClearMarks, escape.input()));
}

// A digit from 1 to 9 gives its value times 100, so 3 gives 300, and 0 gives 1000. Shift is
// allowed but not required; Ctrl, Command and Alt each rule the digit out. Held modifiers matter
// here, unlike in pressed(): the third row's press carries none, yet Command held for the frame
// blocks it. When 0 and then 5 arrive in one frame the answer is 500.
TEST(ZoomLevel, DigitsWithShiftOnly) {
    const struct {
        Frame frame;
        std::optional<std::uint32_t> level;
    } cases[] = {
        {{{{Key::Num3, SHIFT, false}}, SHIFT}, 300},
        {{{{Key::Num3, CTRL, false}}, CTRL}, std::nullopt},
        {{{{Key::Num3, NONE, false}}, COMMAND_ONLY}, std::nullopt},
        {{{{Key::Num3, ALT, false}}, ALT}, std::nullopt},
        {{{{Key::Num0, NONE, false}, {Key::Num5, NONE, false}}, NONE}, 500},
        {{{{Key::Num0, NONE, false}}, NONE}, 1000},
        {{{{Key::Num1, NONE, true}}, NONE}, 100},
        {{{{Key::Num9, NONE, false}}, NONE}, 900},
        {{{{Key::A, NONE, false}}, NONE}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gestures::zoom_level(c.frame.input()), c.level);
}

// conflict() takes the action about to receive a chord and returns the other action that already
// answers to it, or nullopt when the chord is free for that action. The same chord may be free for
// one action and taken for another: Space is Gallery Select's own, but a conflict for Gallery
// Compare.
TEST(Conflict, WithinSharedContexts) {
    const KeyBindings defaults;
    EXPECT_EQ(defaults.conflict(Action::GallerySelect, chord(Key::V)), Action::GalleryCycleView);
    EXPECT_EQ(defaults.conflict(Action::GallerySelect, chord(Key::Space)), std::nullopt);
    EXPECT_EQ(defaults.conflict(Action::ViewerGrid, chord(Key::G)), std::nullopt);  // grouping is gallery-only
    EXPECT_EQ(defaults.conflict(Action::GalleryCompare, chord(Key::Space)), Action::GallerySelect);
    EXPECT_EQ(defaults.conflict(Action::ViewerFit, ctrl(Key::A)), std::nullopt);
    EXPECT_EQ(defaults.conflict(Action::ViewerFit, shift(Key::Tab)), std::nullopt);
    EXPECT_EQ(defaults.conflict(Action::CompareKeeper, chord(Key::V)), Action::CompareSyncView);
    // Any Comparison action meets every other action that lists Comparison.
    EXPECT_EQ(defaults.conflict(Action::ViewHistogram, chord(Key::W)), Action::CompareKeeper);
    // The action's own slots are not examined.
    EXPECT_EQ(defaults.conflict(Action::GalleryMarkRejected, chord(Key::Delete)), std::nullopt);
}

// The application-wide keys are read in every view and window before any
// view's keys, and several gallery and viewer actions are read in views
// they do not list; the check follows where each key is actually read.
TEST(Conflict, FollowsWhereTheKeyIsRead) {
    const KeyBindings defaults;
    const struct {
        // Each row gives the action that would receive the chord, the chord, and the present owner
        // expected as the answer. The relation holds in both directions, as the Exit and Select
        // rows show. It also depends on the pair: the left arrow clashes with Gallery Previous for
        // Viewer Fit, yet is free for Compare Keeper.
        Action action;
        Binding chord;
        std::optional<Action> other;
    } cases[] = {
        {Action::GallerySelect, ctrl(Key::Q), Action::GlobalExit},
        {Action::GallerySelect, chord(Key::F1), Action::GlobalOpenShortcuts},
        {Action::GalleryCompare, chord(Key::O), Action::GlobalRoutingFolders},
        {Action::GallerySelect, chord(Key::Escape), Action::DialogClose},
        {Action::CompareUndo, ctrl(Key::E), Action::GallerySendToDevice},
        {Action::ViewerFit, ctrl_shift(Key::E), Action::GalleryExportArchive},
        {Action::ViewerGrid, ctrl(Key::D), Action::GlobalDemoTour},
        {Action::GlobalExit, chord(Key::Space), Action::GallerySelect},  // and the other way round
        {Action::DialogClose, ctrl(Key::Z), Action::CompareUndo},
        {Action::ViewerFit, chord(Key::ArrowLeft), Action::GalleryPrevious},
        {Action::ViewerActualSize, chord(Key::Home), Action::GalleryFirst},
        {Action::ViewerZoomOut, chord(Key::Space), Action::GallerySelect},
        {Action::ViewerClose, chord(Key::PageDown), Action::GalleryPageDown},
        {Action::GalleryToolbar, chord(Key::ArrowUp), Action::GalleryRowUp},
        {Action::CompareKeeper, chord(Key::A), Action::ViewerActualSize},
        {Action::CompareUndo, ctrl(Key::Space), Action::GalleryGoldenRatio},
        {Action::ViewerFit, chord(Key::R), Action::CompareReset},
        {Action::ViewerFit, shift(Key::C), Action::GalleryCreateAlbum},
        // Still apart: read in no common view.
        {Action::ViewerGrid, chord(Key::T), std::nullopt},
        {Action::GalleryToolbar, chord(Key::B), std::nullopt},
        {Action::CompareKeeper, chord(Key::ArrowLeft), std::nullopt},
    };
    for (const auto& c : cases) {
        // Kept in a variable so that the failure message can name the action found, or say "none".
        const auto found = defaults.conflict(c.action, c.chord);
        EXPECT_EQ(found, c.other) << Action::id(c.action) << " " << Binding::label(c.chord) << " gave "
                                  << (found ? Action::id(*found) : "none");
    }
}

TEST(Conflict, UsesEffectiveChords) {
    KeyBindings b;
    // Moving the action to J frees V and occupies J at once, so both sides of the change are asked
    // about.
    b.set_slot(Action::GalleryCycleView, 0, Slot::Chord(chord(Key::J)));
    EXPECT_EQ(b.conflict(Action::GallerySelect, chord(Key::V)), std::nullopt);
    EXPECT_EQ(b.conflict(Action::GallerySelect, chord(Key::J)), Action::GalleryCycleView);
    // A cleared slot owns no chord, so even an application-wide key becomes free for other
    // actions.
    b.set_slot(Action::GlobalExit, 0, Slot::Cleared);
    EXPECT_EQ(b.conflict(Action::GallerySelect, ctrl(Key::Q)), std::nullopt);
}

}  // namespace
}  // namespace kavelon_settings
