/*
 * Covers the user's keyboard overrides: how they combine with the default chords, how edits keep
 * the list compact, and how it is written to text and read back. An entry holds an action id and a
 * row of slots, each of which keeps the default, clears it or sets a chord. Resolving an action
 * lays its slots over the defaults position by position. Editing removes entries that no longer
 * change anything, while decoding keeps what it read, so the two are tested apart.
 */
#include <gtest/gtest.h>

#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_settings {
namespace {

std::vector<Binding> resolved(const KeyBindings& b, Action a) { return b.resolved(a).to_vector(); }

// A position without a slot falls back to the default there. Rejecting has Delete and Backspace,
// so clearing slot 0 leaves Backspace; selecting has only Space, so a Default in slot 1 adds
// nothing.
TEST(BindingStore, ResolvedTakesEachPositionFromItsSlot) {
    const struct {
        Action action;
        std::vector<Slot> slots;
        std::vector<Binding> chords;
    } cases[] = {
        {Action::GalleryMarkRejected, {}, {chord(Key::Delete), chord(Key::Backspace)}},
        {Action::GalleryMarkRejected, {Slot::Cleared}, {chord(Key::Backspace)}},
        {Action::GalleryMarkRejected, {Slot::Default, Slot::Chord(ctrl(Key::X))}, {chord(Key::Delete), ctrl(Key::X)}},
        {Action::GalleryMarkRejected, {Slot::Cleared, Slot::Cleared}, {}},
        {Action::GallerySelect, {Slot::Default, Slot::Chord(shift(Key::Space))}, {chord(Key::Space), shift(Key::Space)}},
        {Action::GallerySelect, {Slot::Chord(shift(Key::Space))}, {shift(Key::Space)}},
        {Action::GallerySelect, {Slot::Default, Slot::Default}, {chord(Key::Space)}},  // no second default
        // A third slot is kept but never takes effect.
        {Action::GallerySelect, {Slot::Cleared, Slot::Cleared, Slot::Chord(chord(Key::K))}, {}},
    };
    for (const auto& c : cases) {
        // A row without slots is tested with no override at all, not with an entry whose slot list
        // is empty.
        KeyBindings b = c.slots.empty() ? KeyBindings{}
                                        : KeyBindings({ActionOverride{std::string(Action::id(c.action)), c.slots}});
        EXPECT_EQ(resolved(b, c.action), c.chords) << KeyBindings::encode(b);
    }
}

// Text from the store can name an action twice. The first entry wins, so K applies and J does not,
// but reset must remove both, or J would take effect once K was gone.
TEST(BindingStore, LookupsUseTheFirstEntryAndResetRemovesAll) {
    KeyBindings b({{"gallery.select", {Slot::Chord(chord(Key::K))}},
                   {"viewer.fit", {Slot::Cleared}},
                   {"gallery.select", {Slot::Chord(chord(Key::J))}}});
    EXPECT_EQ(resolved(b, Action::GallerySelect), std::vector{chord(Key::K)});
    b.reset(Action::GallerySelect);
    EXPECT_EQ(KeyBindings::encode(b), "viewer.fit=-;");
    EXPECT_EQ(resolved(b, Action::GallerySelect), std::vector{chord(Key::Space)});
}

TEST(BindingStore, SetSlotPadsAndCompactionLeavesNoTrace) {
    KeyBindings b;
    // Setting slot 1 of an action without an entry fills slot 0 with Default, so the existing
    // Ctrl+Y keeps working beside the new Ctrl+K.
    b.set_slot(Action::CompareRedo, 1, Slot::Chord(ctrl(Key::K)));
    EXPECT_EQ(b.overrides()[0].slots, (std::vector{Slot::Default, Slot::Chord(ctrl(Key::K))}));
    EXPECT_EQ(resolved(b, Action::CompareRedo), (std::vector{ctrl(Key::Y), ctrl(Key::K)}));
    // Both slots are now Default, which says nothing the defaults don't, so the whole entry goes.
    b.set_slot(Action::CompareRedo, 1, Slot::Default);
    EXPECT_TRUE(b.empty());

    b.set_slot(Action::GalleryMarkRejected, 1, Slot::Cleared);
    b.set_slot(Action::GalleryMarkRejected, 0, Slot::Chord(chord(Key::X)));
    // The slots go from X, Cleared to X, Default. The trailing Default is cut, leaving just X: in
    // the text, but a Default in front of another slot has to stay to hold its position.
    b.set_slot(Action::GalleryMarkRejected, 1, Slot::Default);
    EXPECT_EQ(KeyBindings::encode(b), "gallery.mark_rejected=X:;");
    b.set_slot(Action::GalleryMarkRejected, 0, Slot::Default);
    EXPECT_TRUE(b.empty());
}

TEST(BindingStore, CompactKeepsTheOrderOfOtherEntries) {
    KeyBindings b({{"a.b", {Slot::Cleared}}, {"gallery.next", {Slot::Default, Slot::Default}}, {"c.d", {Slot::Cleared}}});
    b.compact(Action::GalleryNext);
    EXPECT_EQ(KeyBindings::encode(b), "a.b=-;c.d=-;");
    // Asking for an action without an entry appends one with no slots. The second call must find
    // that same entry, not append another, which the address comparison proves.
    ActionOverride& fresh = b.entry_mut(Action::ViewerFit);
    EXPECT_TRUE(fresh.slots.empty());
    EXPECT_EQ(&b.entry_mut(Action::ViewerFit), &b.overrides().back());
}

// Labels come from the resolved chords, so a cleared sole default gives an empty hint rather than
// a dash or a placeholder.
TEST(BindingStore, HintJoinsLabels) {
    KeyBindings b;
    EXPECT_EQ(keybindings::hint(b, Action::GalleryMarkRejected), "Delete, Backspace");
    EXPECT_EQ(keybindings::hint(b, Action::CompareUndo), "Ctrl+Z");
    b.set_slot(Action::CompareUndo, 0, Slot::Cleared);
    EXPECT_EQ(keybindings::hint(b, Action::CompareUndo), "");
}

TEST(BindingText, DecodeTable) {
    // Entries end with a semicolon, and the first equals sign splits id from slots. Slots are
    // parted by commas: - is cleared, ~ is default, and a chord is a key name, a colon and
    // modifier letters. The colon is required even without modifiers, which is why a lone x is
    // refused. One bad token drops its whole entry but not the neighbours, and ids that match no
    // action are kept.
    const struct {
        std::string_view text;
        std::vector<ActionOverride> entries;
    } cases[] = {
        {"", {}},
        {";;;", {}},
        {"gallery.mark_rejected=-;", {{"gallery.mark_rejected", {Slot::Cleared}}}},
        {"gallery.select=Space:s;", {{"gallery.select", {Slot::Chord(shift(Key::Space))}}}},
        {"gallery.select=Space:s", {{"gallery.select", {Slot::Chord(shift(Key::Space))}}}},  // last ";" optional
        {"gallery.select=~,x;viewer.fit=-;", {{"viewer.fit", {Slot::Cleared}}}},           // bad token drops its entry
        {"no equals sign;viewer.fit=~,~;", {{"viewer.fit", {Slot::Default, Slot::Default}}}},  // kept as read
        {"future.action=K:c;", {{"future.action", {Slot::Chord(ctrl(Key::K))}}}},
        {" viewer.fit=-;", {{" viewer.fit", {Slot::Cleared}}}},  // id kept as written
        {"viewer.fit= -;", {}},
        {"viewer.fit=-,;", {}},  // an empty token is no slot
        {"viewer.fit=;", {}},
        {"a=b=-;", {}},  // the value after the first "=" is "b=-"
        {"x.y=Z:c,Z:s,Z:a;",
         {{"x.y", {Slot::Chord(ctrl(Key::Z)), Slot::Chord(shift(Key::Z)), Slot::Chord(Binding{false, false, true, Key::Z})}}}},
    };
    for (const auto& c : cases) {
        const KeyBindings decoded = KeyBindings::decode(c.text);
        EXPECT_EQ(std::vector(decoded.overrides().begin(), decoded.overrides().end()), c.entries) << c.text;
    }
}

TEST(BindingText, EncodeAndRoundTrips) {
    KeyBindings b;
    EXPECT_EQ(KeyBindings::encode(b), "");
    b.set_slot(Action::GalleryMarkRejected, 0, Slot::Cleared);
    b.set_slot(Action::CompareRedo, 1, Slot::Chord(ctrl(Key::K)));
    // Entries are written in the order they were first set. The ~ holds slot 0, so that Ctrl+K is
    // read back into slot 1.
    EXPECT_EQ(KeyBindings::encode(b), "gallery.mark_rejected=-;compare.redo=~,K:c;");
    EXPECT_EQ(KeyBindings::decode(KeyBindings::encode(b)), b);

    // Unknown ids, duplicates and further slots survive a read and a write.
    for (std::string_view text : {"future.thing=Q:csa;gallery.select=-,-,F5:;gallery.select=J:;",
                                  "gallery.mark_rejected=-;", "viewer.fit=~,~;"}) {
        // The text must come back byte for byte. Even ~,~ survives, so neither decoding nor
        // encoding may tidy entries; dropping unknown ids would lose bindings the reader does not
        // recognise.
        EXPECT_EQ(KeyBindings::encode(KeyBindings::decode(text)), text);
    }
    const KeyBindings restarted = KeyBindings::decode("gallery.mark_rejected=-;");
    EXPECT_EQ(resolved(restarted, Action::GalleryMarkRejected), std::vector{chord(Key::Backspace)});
}

TEST(BindingText, EditingADecodedEntryRestoresTheInvariant) {
    // Decoding lets in ~,~, a form that editing never leaves behind. Touching the entry, even by
    // setting a slot to the value it already has, compacts it away.
    KeyBindings b = KeyBindings::decode("viewer.fit=~,~;gallery.next=-,K:,F5:;");
    b.set_slot(Action::ViewerFit, 0, Slot::Default);
    b.set_slot(Action::GalleryNext, 1, Slot::Default);
    EXPECT_EQ(KeyBindings::encode(b), "gallery.next=-,~,F5:;");  // the stored third slot is kept
    // Slot 0 is cleared, slot 1 has no default to fall back on, and the third slot is stored but
    // not applied, so no chord is left.
    EXPECT_TRUE(resolved(b, Action::GalleryNext).empty());
}

}  // namespace
}  // namespace kavelon_settings
