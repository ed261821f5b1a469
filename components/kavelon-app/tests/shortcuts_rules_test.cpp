/*
 * Checks the rules behind the shortcuts dialog without drawing it: which key press is recorded,
 * how a clash between two actions is settled, and what texts and column widths follow. Many tests
 * decode key bindings from their stored text, set the dialog's fields by hand, call a method and
 * compare the result. A press goes through capture, which either edits the bindings in place or
 * leaves a pending conflict; replace, back_to_recording and cancel_conflict then settle that
 * conflict. Bindings are compared as re-encoded text, so a change to a slot the test did not mean
 * to touch shows up too.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kavelon_app/windows/shortcuts_dialog.hpp"

namespace kavelon_app {
namespace {

using kavelon_domain::AppState;
using kavelon_settings::Key;
using kavelon_settings::KeyPress;
using kavelon_settings::Modifiers;

// The flags stand in the order Ctrl, Shift, Alt, command. CTRL sets the command flag as well,
// while COMMAND sets that flag alone; the capture table expects both to be stored alike, Key::A
// giving A:c.
constexpr Modifiers NONE{};
constexpr Modifiers CTRL{true, false, false, true};
constexpr Modifiers COMMAND{false, false, false, true};
constexpr Modifiers SHIFT{false, true, false, false};
constexpr Modifiers ALT{false, false, true, false};
constexpr Modifiers CTRL_SHIFT{true, true, false, true};

// Statuses, tooltips and conflict texts are compared in English, so the language is set before
// each test. It outlives the test, hence TearDown puts Russian back. The aliases Capture, Conflict
// and Tooltip give the suites their own names over this same set-up.
class English : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

using Capture = English;

// Each case records one slot, gets the frame's presses and checks the
// bindings' stored text, the status and whether a conflict waits.
TEST_F(Capture, FirstPressOfTheFrameDecides) {
    // In the stored text an entry is an action's name, its positions separated by commas, and a
    // semicolon. A position is a key, a colon and modifier letters (c for Ctrl, s for Shift, a for
    // Alt), or - when cleared, or ~ when left at its default. So viewer.fit=~,F7:; keeps the first
    // position's default and puts plain F7 in the second; a later position without an override is
    // left out.
    struct Case {
        std::string_view what;
        std::string stored;  // the bindings before, in their stored form
        // The action and the zero-based position being recorded.
        RecordingSlot slot;
        std::vector<KeyPress> presses;
        std::string want_stored;
        // Empty when there is nothing to report, as after Escape or while a chord waits for the
        // user's answer.
        std::optional<std::string> status;
        // Goes with the stored text: true in the rows whose text ends up different. A refused key
        // reports a status with this false.
        bool changed;
        // Position, action being rebound, action that holds the chord, and the chord.
        std::optional<PendingConflict> conflict;
        // A press ends the recording even when it is refused, so the one row that sets this is the
        // one without a press.
        bool still_recording = false;
    };
    // The rows also fix the order of the checks. A chord in the same action's other position is
    // refused with a status; one held by another action becomes a pending conflict without a
    // status; neither changes the bindings. With gallery.first=Space:; and position 1 recorded,
    // Space is held by position 0 of gallery.first and by gallery.select, and the refusal wins.
    // Whether a chord is taken depends on the action: for viewer.fit, Ctrl+Shift+C clashes with
    // the copy action, while Ctrl+A is accepted.
    const Case cases[] = {
        {"no press keeps recording", "", {Action::ViewerFit, 0}, {}, "", std::nullopt, false, {}, true},
        {"a free chord is assigned", "", {Action::ViewerFit, 1}, {{Key::F7, NONE}}, "viewer.fit=~,F7:;",
         "Shortcut reassigned.", true, {}},
        {"the first press wins over later ones", "", {Action::ViewerFit, 0},
         {{Key::F7, NONE}, {Key::Backspace, NONE}, {Key::Escape, NONE}}, "viewer.fit=F7:;", "Shortcut reassigned.",
         true, {}},
        {"an auto-repeat counts", "", {Action::ViewerFit, 0}, {{Key::F8, NONE, true}}, "viewer.fit=F8:;",
         "Shortcut reassigned.", true, {}},
        {"the press's own modifiers, the command key as Ctrl", "", {Action::ViewerFit, 0}, {{Key::A, COMMAND}},
         "viewer.fit=A:c;", "Shortcut reassigned.", true, {}},
        {"Shift+Tab is not reserved", "", {Action::ViewerFit, 0}, {{Key::Tab, SHIFT}}, "viewer.fit=Tab:s;",
         "Shortcut reassigned.", true, {}},
        {"Ctrl+A is free among the viewer's keys", "", {Action::ViewerFit, 0}, {{Key::A, CTRL}}, "viewer.fit=A:c;",
         "Shortcut reassigned.", true, {}},
        {"Backspace clears a slot with a default", "", {Action::GallerySelect, 0}, {{Key::Backspace, NONE}},
         "gallery.select=-;", "Shortcut reset.", true, {}},
        {"Backspace clears a slot without one", "", {Action::GallerySelect, 1}, {{Key::Backspace, CTRL}},
         "gallery.select=~,-;", "Shortcut reset.", true, {}},
        {"Escape only stops", "viewer.fit=F7:;", {Action::ViewerFit, 0}, {{Key::Escape, NONE}}, "viewer.fit=F7:;",
         std::nullopt, false, {}},
        {"a key without a name", "", {Action::ViewerFit, 0}, {{Key::Unlisted, NONE}}, "",
         "This key is not supported.", false, {}},
        {"the copy key has no name either", "", {Action::ViewerFit, 0}, {{Key::Copy, NONE}}, "",
         "This key is not supported.", false, {}},
        {"Tab is reserved", "", {Action::ViewerFit, 0}, {{Key::Tab, NONE}}, "",
         "This shortcut is reserved by the system or the application", false, {}},
        {"Ctrl+Tab is reserved", "", {Action::ViewerFit, 0}, {{Key::Tab, CTRL}}, "",
         "This shortcut is reserved by the system or the application", false, {}},
        {"Ctrl+V is reserved", "", {Action::ViewerFit, 0}, {{Key::V, CTRL}}, "",
         "This shortcut is reserved by the system or the application", false, {}},
        {"Ctrl+X is reserved", "", {Action::ViewerFit, 0}, {{Key::X, CTRL}}, "",
         "This shortcut is reserved by the system or the application", false, {}},
        {"Alt+Tab is an ordinary chord", "", {Action::ViewerFit, 0}, {{Key::Tab, ALT}}, "viewer.fit=Tab:a;",
         "Shortcut reassigned.", true, {}},
        {"Ctrl+Shift+C is not reserved but taken in the viewer", "", {Action::ViewerFit, 0}, {{Key::C, CTRL_SHIFT}},
         "", std::nullopt, false,
         PendingConflict{0, Action::ViewerFit, Action::CopyImageToClipboard, kavelon_settings::ctrl_shift(Key::C)}},
        {"the action's own other position", "", {Action::GalleryMarkRejected, 1}, {{Key::Delete, NONE}}, "",
         "Shortcut conflict", false, {}},
        // gallery.first also holds Space, which gallery.select holds too: its
        // own other slot is asked first.
        {"the own slot is checked before other actions", "gallery.first=Space:;", {Action::GalleryFirst, 1},
         {{Key::Space, NONE}}, "gallery.first=Space:;", "Shortcut conflict", false, {}},
        {"another action's chord waits for the user", "", {Action::GalleryCompare, 0}, {{Key::Space, NONE}}, "",
         std::nullopt, false,
         PendingConflict{0, Action::GalleryCompare, Action::GallerySelect, kavelon_settings::chord(Key::Space)}},
    };
    for (const Case& c : cases) {
        // Bindings and dialog are built anew for each row, so no recording or conflict leaks into
        // the next one.
        KeyBindings bindings = KeyBindings::decode(c.stored);
        ShortcutsDialog dialog;
        dialog.open = true;
        dialog.recording = c.slot;
        // The edit lands in bindings itself; the outcome carries the message to show and whether
        // something changed.
        const ShortcutsOutcome out = dialog.capture(c.presses, bindings);
        EXPECT_EQ(KeyBindings::encode(bindings), c.want_stored) << c.what;
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.changed, c.changed) << c.what;
        EXPECT_EQ(dialog.pending_conflict, c.conflict) << c.what;
        EXPECT_EQ(dialog.recording.has_value(), c.still_recording) << c.what;
    }
}

TEST_F(Capture, IdleDialogTakesNoKey) {
    KeyBindings bindings;
    ShortcutsDialog dialog;
    dialog.open = true;
    // Backspace is the telling key here: with a slot being recorded it would write a cleared
    // position, so empty bindings show that it was not taken.
    const std::vector<KeyPress> presses{{Key::Backspace, NONE}};
    const ShortcutsOutcome out = dialog.capture(presses, bindings);
    EXPECT_FALSE(out.status);
    EXPECT_TRUE(bindings.empty());
}

using Conflict = English;

// GallerySelect holds Space in its first position by default, and ~ keeps that default, so
// gallery.select=~,Space:; holds the chord twice and must end as -,-. With Insert in the first
// position only the second is cleared. The entry order is checked as well: gallery.select stays in
// front when the stored text already had it, and follows gallery.compare when Replace adds both.
TEST_F(Conflict, ReplaceClearsEveryPositionOfTheOtherActionThatHoldsTheChord) {
    const struct {
        std::string_view what;
        std::string stored;
        std::string want;
    } cases[] = {
        {"the default position", "", "gallery.compare=Space:;gallery.select=-;"},
        {"both positions", "gallery.select=~,Space:;", "gallery.select=-,-;gallery.compare=Space:;"},
        {"only the second position", "gallery.select=Insert:,Space:;", "gallery.select=Insert:,-;gallery.compare=Space:;"},
    };
    for (const auto& c : cases) {
        KeyBindings bindings = KeyBindings::decode(c.stored);
        ShortcutsDialog dialog;
        dialog.open = true;
        dialog.recording = RecordingSlot{Action::GalleryCompare, 0};
        const std::vector<KeyPress> space{{Key::Space, NONE}};
        // The outcome is not needed: this call is here to leave the pending conflict that replace
        // works on.
        dialog.capture(space, bindings);
        // Stops the test on failure, since replace has no conflict to settle without it.
        ASSERT_TRUE(dialog.pending_conflict) << c.what;
        const ShortcutsOutcome out = dialog.replace(bindings);
        EXPECT_EQ(KeyBindings::encode(bindings), c.want) << c.what;
        EXPECT_EQ(out.status, "Shortcut reassigned.") << c.what;
        EXPECT_TRUE(out.changed) << c.what;
        EXPECT_FALSE(dialog.pending_conflict) << c.what;
        // The default Space does not appear in the stored text, so its absence is checked on the
        // resolved chords too.
        EXPECT_FALSE(bindings.resolved(Action::GallerySelect).contains(kavelon_settings::chord(Key::Space)));
    }
}

TEST_F(Conflict, BackRecordsTheSameSlotAgainAndCancelChangesNothing) {
    KeyBindings bindings;
    ShortcutsDialog dialog;
    // The leading 1 is the position; going back must bring it into the recording slot together
    // with ViewerFit.
    const PendingConflict pending{1, Action::ViewerFit, Action::CopyImageToClipboard,
                                  kavelon_settings::ctrl_shift(Key::C)};
    dialog.pending_conflict = pending;
    dialog.back_to_recording();
    EXPECT_EQ(dialog.recording, (RecordingSlot{Action::ViewerFit, 1}));
    EXPECT_FALSE(dialog.pending_conflict);

    // Going back has just started a recording. It is reset so that the check below shows that
    // cancelling does not start one.
    dialog.recording.reset();
    dialog.pending_conflict = pending;
    dialog.cancel_conflict();
    EXPECT_FALSE(dialog.pending_conflict);
    EXPECT_FALSE(dialog.recording);
    EXPECT_TRUE(bindings.empty());
}

// Both actions are named: the one being rebound and the one that holds the
// chord.
TEST_F(Conflict, TextNamesTheActionBeingReboundAndTheHolder) {
    const PendingConflict space{0, Action::GalleryCompare, Action::GallerySelect, kavelon_settings::chord(Key::Space)};
    // The name is taken through the same translation lookup the dialog's text uses, so rewording
    // this description does not break the test.
    const std::string compare(i18n::tr(Action::description(Action::GalleryCompare)));
    EXPECT_EQ(shortcuts::conflict_text(space), "\u201C" + compare +
                                                   "\u201D already uses Space in \u201CSelect or deselect\u201D. "
                                                   "Replace that binding?");
    const PendingConflict exit{1, Action::GallerySelect, Action::GlobalExit, kavelon_settings::ctrl(Key::Q)};
    // The conflict was built under English, and its text is made after the switch: conflict_text
    // goes by the language at the time of the call.
    i18n::set_current_lang(i18n::Lang::Ru);
    const std::string ru = shortcuts::conflict_text(exit);
    const std::string select(i18n::tr(Action::description(Action::GallerySelect)));
    // Position 0 means the sentence opens with the quoted name of the action being rebound.
    EXPECT_EQ(ru.find("«" + select + "»"), 0u) << ru;
    EXPECT_NE(ru.find("Ctrl+Q в разделе «Выход»"), std::string::npos) << ru;
}

// Space given to another action: the select action's cell says where its
// default went; an action that never had a chord says it has none.
TEST_F(Conflict, AnActionWhoseDefaultMovedSaysWhere) {
    // GallerySelect's default Space was cleared and now belongs to GalleryCompare, so the text can
    // name the new holder.
    const KeyBindings moved = KeyBindings::decode("gallery.compare=Space:;gallery.select=-;");
    EXPECT_EQ(shortcuts::missing_chord_text(Action::GallerySelect, moved),
              "Default Space reassigned to \u201C" + std::string(i18n::tr(Action::description(Action::GalleryCompare))) +
                  "\u201D");
    const KeyBindings cleared = KeyBindings::decode("gallery.select=-;");
    EXPECT_EQ(shortcuts::missing_chord_text(Action::GallerySelect, cleared), "No default shortcut");
}

// Both a recording and a conflict are set before closing, so one close has to clear the two. The
// search text and the group filter are the user's view of the list and must still be there
// afterwards.
TEST(ShortcutsDialogState, ClosingEndsRecordingAndConflictButKeepsQueryAndFilter) {
    ShortcutsDialog dialog;
    dialog.open_window();
    EXPECT_TRUE(dialog.open);
    EXPECT_TRUE(dialog.focus_search);
    dialog.query = "zoom";
    dialog.filter = Filter::of(Group::Viewer);
    dialog.recording = RecordingSlot{Action::ViewerFit, 0};
    // An empty conflict is enough, as the test asks just whether one is present.
    dialog.pending_conflict = PendingConflict{};
    dialog.close();
    EXPECT_FALSE(dialog.open);
    EXPECT_FALSE(dialog.recording);
    EXPECT_FALSE(dialog.pending_conflict);
    EXPECT_EQ(dialog.query, "zoom");
    EXPECT_EQ(dialog.filter, Filter::of(Group::Viewer));
}

// A slot differs by its effective chord or by being cleared, not by having an entry: an explicit
// Space:; equals GallerySelect's default and does not differ. A - in the second position counts as
// differing although that position has no default chord. The last row shows that slots are judged
// apart, for clearing position 1 leaves position 0 with its default Delete.
TEST(ShortcutSlots, DifferFromTheDefault) {
    const struct {
        std::string stored;
        Action action;
        std::size_t slot;
        bool differs;
        std::optional<Binding> chord;
    } cases[] = {
        {"", Action::GallerySelect, 0, false, kavelon_settings::chord(Key::Space)},
        {"", Action::GallerySelect, 1, false, std::nullopt},
        {"gallery.select=-;", Action::GallerySelect, 0, true, std::nullopt},
        {"gallery.select=Space:;", Action::GallerySelect, 0, false, kavelon_settings::chord(Key::Space)},
        {"gallery.select=Insert:;", Action::GallerySelect, 0, true, kavelon_settings::chord(Key::Insert)},
        {"gallery.select=~,Insert:;", Action::GallerySelect, 1, true, kavelon_settings::chord(Key::Insert)},
        {"gallery.select=~,-;", Action::GallerySelect, 1, true, std::nullopt},
        {"gallery.mark_rejected=~,-;", Action::GalleryMarkRejected, 0, false, kavelon_settings::chord(Key::Delete)},
    };
    for (const auto& c : cases) {
        const KeyBindings bindings = KeyBindings::decode(c.stored);
        EXPECT_EQ(shortcuts::slot_differs(bindings, c.action, c.slot), c.differs) << c.stored << " " << c.slot;
        EXPECT_EQ(shortcuts::slot_chord(bindings, c.action, c.slot), c.chord) << c.stored << " " << c.slot;
    }
}

using Tooltip = English;

// One line holds the contexts, the chords and the other ways to trigger the action, parted by
// middle dots. When the current view is not among the contexts, a line saying so comes first and
// the rest stays the same.
TEST_F(Tooltip, ListsContextsAndTriggersAndSaysWhenTheViewCannotFire) {
    const KeyBindings none;
    EXPECT_EQ(shortcuts::action_tooltip(Action::GallerySelect, none, AppState::Gallery),
              "Gallery \u00B7 Space \u00B7 Shift+click \u00B7 In menu");
    EXPECT_EQ(shortcuts::action_tooltip(Action::GallerySelect, none, AppState::Comparing),
              "Not available in this mode\nGallery \u00B7 Space \u00B7 Shift+click \u00B7 In menu");
    // The ~ keeps the default C, and the second position adds Ctrl+Shift+F9, so both chords are
    // listed. Comparison is one of this action's contexts, hence no line about the mode.
    const KeyBindings rebound = KeyBindings::decode("copy_to_folder=~,F9:cs;");
    EXPECT_EQ(shortcuts::action_tooltip(Action::CopyToFolder, rebound, AppState::Comparing),
              "Gallery / Frame viewer / Comparison \u00B7 C \u00B7 Ctrl+Shift+F9");
}

// The fixed parts add up to 84 + 150 + 148 + 176 + 32 = 590, so a width of 1000 leaves 410 for the
// command. The second argument affects the gesture label: 100 gives 108, that is 8 more, while 20
// gives the lower bound of 84.
TEST(ShortcutColumns, CommandTakesTheRestOfAtLeast720) {
    const Columns wide = Columns::for_width(1000.0f, 100.0f);
    EXPECT_FLOAT_EQ(wide.command, 1000.0f - 84 - 150 - 148 - 176 - 32);
    EXPECT_FLOAT_EQ(wide.gesture_label, 108.0f);
    const Columns narrow = Columns::for_width(300.0f, 20.0f);
    // Even counted as 720 the width would leave 720 - 590 = 130, so 160 is the command column's
    // own minimum.
    EXPECT_FLOAT_EQ(narrow.command, 160.0f);
    EXPECT_FLOAT_EQ(narrow.gesture_label, 84.0f);
    // Just above that minimum the plain remainder applies again: 760 - 590 = 170.
    EXPECT_FLOAT_EQ(Columns::for_width(760.0f, 0.0f).command, 170.0f);
}

}  // namespace
}  // namespace kavelon_app
