/*
 * Checks the static action table and the queries built on it. The first tests walk Action::ALL and
 * pin selected rows: ids, default chords, contexts, texts and gestures. Later ones feed a
 * KeyBindings object through Action::triggers, and compare Action::available_in with a
 * hand-written list of application states. The last two compare pairs of actions for shared
 * default chords, once by the contexts an action lists and once by the scopes in which its keys
 * are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/action.hpp"
#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_settings {
namespace {

using kavelon_domain::AppState;

// Copies the row into a vector so that EXPECT_EQ can compare and print it. begin() and end() come
// from two separate calls, so the copy is valid only while both calls return views of the same
// storage.
std::vector<Group> contexts(Action a) { return {Action::contexts(a).begin(), Action::contexts(a).end()}; }
std::vector<Binding> defaults(Action a) { return {Action::defaults(a).begin(), Action::defaults(a).end()}; }
std::vector<Trigger> gestures(Action a) {
    return {Action::mouse_gestures(a).begin(), Action::mouse_gestures(a).end()};
}

TEST(ActionTable, IdsAreUniqueAndInTableOrder) {
    std::set<std::string_view> ids;
    for (std::size_t i = 0; i < Action::COUNT; ++i) {
        // An action's numeric value must equal its position, so the enum has to stay dense, start
        // at 0 and follow the order of ALL. Inserting an action in only one of the two places
        // fails here.
        EXPECT_EQ(static_cast<std::size_t>(Action::ALL[i]), i);
        ids.insert(Action::id(Action::ALL[i]));
        EXPECT_FALSE(Action::defaults(Action::ALL[i]).empty()) << Action::id(Action::ALL[i]);
        // Each default chord takes a slot, so a row may not list more than MAX_SLOTS of them.
        EXPECT_LE(Action::defaults(Action::ALL[i]).size(), MAX_SLOTS);
        EXPECT_FALSE(Action::contexts(Action::ALL[i]).empty());
        EXPECT_FALSE(Action::keywords(Action::ALL[i]).empty());
    }
    // A repeated id collapses in the set, which then ends up smaller than COUNT. The loop itself
    // would not notice the repeat.
    EXPECT_EQ(ids.size(), Action::COUNT);
    // These ids are spelled out as literals, so renaming one fails here even if it stays unique.
    // The group prefix is not a general rule: copy_to_folder has none.
    EXPECT_EQ(Action::id(Action::GallerySelect), "gallery.select");
    EXPECT_EQ(Action::id(Action::CopyToFolder), "copy_to_folder");
    EXPECT_EQ(Action::id(Action::CopyImageToClipboard), "copy_image_to_clipboard");
    EXPECT_EQ(Action::id(Action::GallerySendToDevice), "gallery.send_to_device");
    EXPECT_EQ(Action::id(Action::DialogClose), "dialog.close");
}

TEST(ActionTable, RowsCarryTheirChordsContextsTextsAndTriggers) {
    // Order counts in these comparisons: Delete is the first slot and Backspace the second. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(defaults(Action::GalleryMarkRejected), (std::vector{chord(Key::Delete), chord(Key::Backspace)}));
    EXPECT_EQ(defaults(Action::ViewerZoomIn), (std::vector{chord(Key::Plus), chord(Key::Equals)}));
    EXPECT_EQ(defaults(Action::ComparePanels), (std::vector{chord(Key::F11), chord(Key::F)}));
    EXPECT_EQ(defaults(Action::GalleryExportArchive), (std::vector{ctrl_shift(Key::E)}));
    EXPECT_EQ(defaults(Action::GalleryGoldenRatio), (std::vector{ctrl(Key::Space)}));
    EXPECT_EQ(contexts(Action::CopyToFolder), (std::vector{Group::Gallery, Group::Viewer, Group::Comparison}));
    EXPECT_EQ(contexts(Action::GalleryRowUp), (std::vector{Group::Comparison}));
    EXPECT_EQ(contexts(Action::DialogClose), (std::vector{Group::Dialog}));
    EXPECT_EQ(Action::description(Action::GalleryCompare), i18n::keys::go_to_comparison);
    EXPECT_EQ(Action::description(Action::CompareMarkRejected), i18n::keys::mark_for_deletion);
    EXPECT_EQ(group_label(Group::Viewer), i18n::keys::frame_viewer);
    EXPECT_EQ(gesture_label(GestureKind::HoldCtrl), i18n::keys::hold_ctrl);
    const auto words = Action::keywords(Action::GallerySendToDevice);
    EXPECT_EQ(std::vector<std::string_view>(words.begin(), words.end()),
              (std::vector<std::string_view>{"send", "device", "transfer", "lan", "qr", "отправить", "устройство",
                                             "передача", "телефон"}));

    EXPECT_EQ(gestures(Action::CompareSyncView), (std::vector{Trigger::temporary_modifier(GestureKind::HoldCtrlShift)}));
    EXPECT_EQ(gestures(Action::GalleryOpenViewer),
              (std::vector{Trigger::mouse(GestureKind::DoubleClick), Trigger::mouse(GestureKind::MiddleClick)}));
    EXPECT_TRUE(gestures(Action::GalleryPrevious).empty());
    EXPECT_FALSE(Action::in_context_menu(Action::GalleryNext));
    EXPECT_TRUE(Action::in_context_menu(Action::GalleryOpenViewer));
}

TEST(ActionTable, TriggersJoinEffectiveChordsGesturesAndMenu) {
    KeyBindings bindings;
    // With untouched bindings the default chord is the effective one. The joined list has a fixed
    // order: keys first, then gestures, then the menu entry.
    EXPECT_EQ(Action::triggers(Action::CompareShowOriginal, bindings),
              (std::vector{Trigger::key(shift(Key::B)), Trigger::temporary_modifier(GestureKind::HoldCtrl),
                           Trigger::menu()}));
    // A cleared slot adds no trigger and does not fall back to its default. Slot 0 is emptied and
    // slot 1 gets Ctrl+K, so Ctrl+K is the only key left, while the gesture and menu entries are
    // unaffected by the bindings.
    bindings.set_slot(Action::GallerySelect, 0, Slot::Cleared);
    bindings.set_slot(Action::GallerySelect, 1, Slot::Chord(ctrl(Key::K)));
    EXPECT_EQ(Action::triggers(Action::GallerySelect, bindings),
              (std::vector{Trigger::key(ctrl(Key::K)), Trigger::mouse(GestureKind::ShiftClick), Trigger::menu()}));
    EXPECT_EQ(Action::triggers(Action::GlobalExit, bindings), (std::vector{Trigger::key(ctrl(Key::Q))}));
}

TEST(ActionAvailability, ByApplicationState) {
    const struct {
        Action action;
        std::set<AppState> states;
    } cases[] = {
        {Action::ViewHistogram, {AppState::Gallery, AppState::Comparing}},
        {Action::GalleryRowUp, {AppState::Comparing}},
        {Action::GallerySelect, {AppState::Gallery}},
        {Action::CopyToFolder, {AppState::Gallery, AppState::Comparing}},
        {Action::GlobalExit,
         {AppState::Unauthenticated, AppState::Authorizing, AppState::Gallery, AppState::Comparing,
          AppState::Exporting, AppState::ReviewDeletion}},
        {Action::DialogClose,
         {AppState::Unauthenticated, AppState::Authorizing, AppState::Gallery, AppState::Comparing,
          AppState::Exporting, AppState::ReviewDeletion}},
    };
    for (const auto& c : cases) {
        // Walks the state values 0 to 5 by number, so states missing from a row are checked as
        // well: GallerySelect must be available in one state and refused in the other five. A
        // state added to the enum needs a higher bound here.
        for (std::uint8_t s = 0; s < 6; ++s) {
            const auto state = static_cast<AppState>(s);
            EXPECT_EQ(Action::available_in(c.action, state), c.states.contains(state))
                << Action::id(c.action) << " in " << kavelon_domain::debug_name(state);
        }
    }
}

// Within the contexts an action lists, no two actions share a default.
TEST(ActionTable, NoDefaultChordIsSharedWithinListedContexts) {
    for (Action a : Action::ALL) {
        for (Action b : Action::ALL) {
            // Skips an action paired with itself and the mirrored pair, so two actions are
            // compared once, with the earlier one in the table as a.
            if (b <= a) continue;
            const bool shared_context = std::ranges::any_of(Action::contexts(a), [&](Group g) {
                // The iterator from find is compared with end() of a second call, which again
                // relies on contexts() returning views of one stored row.
                return std::ranges::find(Action::contexts(b), g) != Action::contexts(b).end();
            });
            // Actions without a common context may reuse a chord, so such pairs are left out.
            if (!shared_context) continue;
            for (const Binding& chord : Action::defaults(a)) {
                EXPECT_EQ(std::ranges::find(Action::defaults(b), chord), Action::defaults(b).end())
                    << Action::id(a) << " and " << Action::id(b) << " share " << Binding::label(chord);
            }
        }
    }
}

// Where the frame reads the keys, the defaults meet only on Escape: the
// close key takes it when a window is open and leaves it to the view's own
// Escape action otherwise.
TEST(ActionTable, ReadScopesShareOnlyTheLayeredEscape) {
    std::set<std::pair<std::string_view, std::string_view>> shared;
    for (Action a : Action::ALL) {
        for (Action b : Action::ALL) {
            // key_contexts can be wider than the listed contexts used in the test above. That is
            // why Escape pairs show up here, though dialog.close lists only the Dialog group.
            if (b <= a || !Action::key_contexts(a).intersects(Action::key_contexts(b))) continue;
            for (const Binding& chord : Action::defaults(a)) {
                if (std::ranges::find(Action::defaults(b), chord) != Action::defaults(b).end()) {
                    // The loop variable hides the helper function chord, so the call needs its
                    // namespace.
                    EXPECT_EQ(chord, kavelon_settings::chord(Key::Escape));
                    shared.insert({Action::id(a), Action::id(b)});
                }
            }
        }
    }
    // The earlier action comes first in each pair, so dialog.close stands second. Comparing whole
    // sets fails on a new overlap and also on one of these three going missing.
    const std::set<std::pair<std::string_view, std::string_view>> expected{
        {"gallery.clear_marks", "dialog.close"}, {"viewer.close", "dialog.close"}, {"compare.exit", "dialog.close"}};
    EXPECT_EQ(shared, expected);
}

}  // namespace
}  // namespace kavelon_settings
