/*
 * Drives the shortcuts window inside the running application, frame by frame, with key presses,
 * typed text and buttons activated by their ids. The fixture's helpers build on each other: open
 * gives the search field the focus, search narrows the table so that the wanted row is laid out,
 * and record activates that row's slot button. A press in a later frame is then recorded, and the
 * tests look at the dialog's state, the bindings, the status line and the journal of the fake
 * settings store.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "support.hpp"
#include "windows/shortcuts_window.hpp"

namespace {

using kavelon_app::RecordingSlot;
using kavelon_settings::Action;
using kavelon_settings::Key;
using kavelon_settings::KeyBindings;
using kavelon_settings::Modifiers;
namespace shortcuts = kavelon_app::shortcuts;

// ImGui hashes a window name from its ### onwards, so the bare id finds the window whatever title
// stands in front of it.
ImGuiWindow* top_window(const char* id) { return ImGui::FindWindowByID(ImHashStr(id)); }
ImGuiWindow* shortcuts_window() { return top_window("###kavelon_shortcuts_window"); }

// Gives null until the window has been drawn with its table. ImGui builds a child's name from the
// parent's name, the child's id and a hash, so the id is looked for inside the name. The list of
// children is refilled whenever the parent is drawn.
ImGuiWindow* table_window() {
    ImGuiWindow* w = shortcuts_window();
    if (!w) return nullptr;
    for (ImGuiWindow* child : w->DC.ChildWindows) {
        if (std::strstr(child->Name, shortcuts::TABLE_ID)) return child;
    }
    return nullptr;
}

// Shares its name with the class under test, which is therefore written out as
// kavelon_app::ShortcutsWindow where a test needs it.
class ShortcutsWindow : public app_test::AppFixture {
protected:
    // Puts in a fake store that writes to the journal; storing a key listed in failing gives an
    // error.
    void attach_settings(std::set<std::string> failing = {}) {
        app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(
            journal, std::map<std::string, std::string>{}, std::move(failing)));
    }
    void open() {
        // Two frames follow, so that the search field has the focus by the time a test types.
        app->open_shortcuts();
        frame();
        frame();
    }
    // Presses a button of a window as the keyboard would, on the next frame.
    void activate(ImGuiWindow* window, const std::string& id) {
        // A failed ASSERT in a helper leaves the helper alone; the calling test goes on.
        ASSERT_NE(window, nullptr) << id;
        // Seeding the hash with the window's id gives the id of an item at the window's top level.
        // If no such item is drawn in the next frame, nothing happens, and some tests rely on that
        // to show that a button is absent.
        ImGui::ActivateItem(ImHashStr(id.c_str(), 0, window->ID));
        frame();
    }
    // Types into the search field, which has the focus once opened.
    void search(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        // Typed characters are added to what the field holds, so this needs a focused field that
        // was empty before.
        ASSERT_EQ(dialog().query, text);
    }
    void record(Action action, std::size_t slot) {
        // Works when the row is laid out, which is why the tests search for the action first.
        activate(table_window(), shortcuts::slot_button_id(action, slot));
        ASSERT_EQ(dialog().recording, (RecordingSlot{action, slot}));
    }
    void press(Modifiers mods, Key key) {
        ui.hold(mods);
        ui.press(key);
        // Lets go of the modifiers, so the next press starts without them.
        ui.hold({});
    }
    // Picks the writes of the key bindings out of the journal, so their number tells how often a
    // change was stored.
    std::vector<std::string> stores() const {
        std::vector<std::string> out;
        for (const std::string& e : journal->entries()) {
            if (e == "settings.set keybindings") out.push_back(e);
        }
        return out;
    }
    const KeyBindings& bindings() const { return app->chrome.key_bindings; }
    kavelon_app::ShortcutsDialog& dialog() { return app->windows.shortcuts; }
};

TEST_F(ShortcutsWindow, F1OpensItWithTheSearchFieldTakingTheTyping) {
    press({}, Key::F1);
    frame();
    frame();
    ASSERT_NE(shortcuts_window(), nullptr);
    EXPECT_STREQ(shortcuts_window()->Name, "Keyboard shortcuts###kavelon_shortcuts_window");
    // The active item is compared by id: the field has to own the keyboard before any character is
    // sent.
    EXPECT_EQ(GImGui->ActiveId, ImHashStr(shortcuts::SEARCH_ID, 0, shortcuts_window()->ID));
    search("esc");
    // Typing into the field opens nothing else.
    EXPECT_FALSE(app->windows.routing);
}

// Recording through the slot button: the button reads "Press…", the next
// key press becomes a pending conflict, and Replace stores one change.
TEST_F(ShortcutsWindow, RecordASpaceForCompareAndReplace) {
    attach_settings();
    open();
    search("go to comparison");
    record(Action::GalleryCompare, 0);

    press({}, Key::Space);
    frame();
    ASSERT_TRUE(dialog().pending_conflict);
    EXPECT_FALSE(dialog().recording);
    ImGuiWindow* conflict = top_window(shortcuts::CONFLICT_ID);
    ASSERT_NE(conflict, nullptr);
    EXPECT_TRUE(conflict->Active);
    // A pending conflict is a question, not a change, so nothing may be written yet.
    EXPECT_TRUE(stores().empty());

    // Keys while the question is up are not recorded.
    press({}, Key::F7);
    frame();
    EXPECT_TRUE(bindings().empty());

    // Counted just before the click, so that repaints asked for earlier do not satisfy the check.
    const int repaints = ui.recording_repainter().repaints();
    activate(conflict, shortcuts::REPLACE_ID);
    EXPECT_GT(ui.recording_repainter().repaints(), repaints);  // the change shows without another event
    EXPECT_FALSE(dialog().pending_conflict);
    EXPECT_EQ(KeyBindings::encode(bindings()), "gallery.compare=Space:;gallery.select=-;");
    EXPECT_EQ(app->chrome.status, "Shortcut reassigned.");
    // Two actions changed, GalleryCompare and GallerySelect, yet they are stored in a single
    // write.
    EXPECT_EQ(stores(), std::vector<std::string>{"settings.set keybindings"});
    // Active tells whether the window was drawn in the latest frame, so one more frame is needed
    // after the answer. The pointer stays usable because ImGui keeps a window's record after it
    // stops being drawn.
    frame();
    EXPECT_FALSE(conflict->Active);
}

TEST_F(ShortcutsWindow, BackspaceClearsAndTheCrossBringsTheDefaultBack) {
    attach_settings();
    open();
    search("select or deselect");
    record(Action::GallerySelect, 0);
    press({}, Key::Backspace);
    frame();
    EXPECT_EQ(KeyBindings::encode(bindings()), "gallery.select=-;");
    EXPECT_EQ(app->chrome.status, "Shortcut reset.");
    // Dropping the override is itself a change and is stored, which makes the second write.
    activate(table_window(), shortcuts::slot_reset_id(Action::GallerySelect, 0));
    EXPECT_TRUE(bindings().empty());
    EXPECT_EQ(stores().size(), 2u);
    // Without an override the per-action reset is not drawn.
    activate(table_window(), shortcuts::action_reset_id(Action::GallerySelect));
    EXPECT_EQ(stores().size(), 2u);
    // Set directly in the application's state, so this adds no write and the count can rise from 2
    // to 3 through the reset alone.
    app->chrome.key_bindings = KeyBindings::decode("gallery.select=~,F7:;");
    frame();
    activate(table_window(), shortcuts::action_reset_id(Action::GallerySelect));
    EXPECT_TRUE(bindings().empty());
    EXPECT_EQ(stores().size(), 3u);
}

// The body's texts as drawn, through the toolkit's text log.
TEST_F(ShortcutsWindow, SlotLabelsAndTheEmptyList) {
    // A separate instance draws its body into a window of the test's own, so the log holds the
    // texts of that body.
    kavelon_app::ShortcutsWindow window;
    dialog().open = true;
    const auto drawn = [&] {
        std::string text;
        ui.frame([&] {
            // Gives the list enough room, because rows out of view are not laid out and would be
            // missing from the text.
            ImGui::SetNextWindowSize(ImVec2(900, 600));
            ImGui::Begin("probe");
            ImGui::LogToBuffer();
            window.contents(*app, ui);
            // Copied before LogFinish, which empties the buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    };
    // The result is dropped: in its first frame a window has no measurements from an earlier one
    // to lay itself out by.
    drawn();
    dialog().query = "select or deselect";
    app->chrome.key_bindings = KeyBindings::decode("gallery.select=-;");
    std::string text = drawn();
    EXPECT_NE(text.find("Select or deselect"), std::string::npos) << text;
    EXPECT_NE(text.find("\u2014"), std::string::npos) << text;
    EXPECT_NE(text.find("\u00D7"), std::string::npos) << text;
    EXPECT_NE(text.find("\u21BA"), std::string::npos) << text;
    EXPECT_EQ(text.find("Press\u2026"), std::string::npos) << text;

    dialog().recording = RecordingSlot{Action::GallerySelect, 1};
    text = drawn();
    EXPECT_NE(text.find("Press\u2026"), std::string::npos) << text;
    dialog().recording.reset();

    dialog().query = "no such thing";
    text = drawn();
    EXPECT_NE(text.find("No matches"), std::string::npos) << text;
    // With no rows left the column headings go as well.
    EXPECT_EQ(text.find("Context"), std::string::npos) << text;
}

TEST_F(ShortcutsWindow, ResetAllOnlyWhenSomethingIsOverridden) {
    attach_settings();
    open();
    // With nothing overridden the activation has no effect: no write, no status.
    activate(shortcuts_window(), shortcuts::RESET_ALL_ID);
    EXPECT_TRUE(stores().empty());
    EXPECT_EQ(app->chrome.status, "");

    // The bindings must end up empty, so the someone.elses entry may not outlive the reset either.
    app->chrome.key_bindings = KeyBindings::decode("viewer.fit=F7:;someone.elses=Q:;");
    activate(shortcuts_window(), shortcuts::RESET_ALL_ID);
    EXPECT_TRUE(bindings().empty());
    EXPECT_EQ(app->chrome.status, "Shortcuts reset.");
    EXPECT_EQ(stores(), std::vector<std::string>{"settings.set keybindings"});
}

TEST_F(ShortcutsWindow, AFailedStoreIsReportedAndTheChangeKept) {
    attach_settings({"keybindings"});
    open();
    search("fit to screen");
    record(Action::ViewerFit, 1);
    press({}, Key::F7);
    frame();
    // The failure takes the place of the usual message about the reassigned shortcut, while the
    // new chord stays in memory.
    EXPECT_EQ(app->chrome.status, "Failed to save the settings: keybindings broken");
    EXPECT_EQ(KeyBindings::encode(bindings()), "viewer.fit=~,F7:;");
}

// Closing while a chord is recorded ends the recording, so the
// application's keys act again in the very next frame.
TEST_F(ShortcutsWindow, CloseEndsTheRecording) {
    open();
    search("fit to screen");
    record(Action::ViewerFit, 0);
    activate(shortcuts_window(), shortcuts::CLOSE_ID);
    EXPECT_FALSE(dialog().open);
    EXPECT_FALSE(dialog().recording);
    // O is one of the application's own keys. Were the recording still on, the press would become
    // a chord instead of opening the routing window.
    press({}, Key::O);
    frame();
    EXPECT_TRUE(app->windows.routing);
}

TEST_F(ShortcutsWindow, TheCloseKeyClosesItUnlessAChordIsRecorded) {
    open();
    search("fit to screen");
    record(Action::ViewerFit, 0);
    // One press does one thing: the first Escape is used up by the recording, and the second
    // reaches the window.
    press({}, Key::Escape);
    frame();
    EXPECT_TRUE(dialog().open);  // Escape only ended the recording
    EXPECT_FALSE(dialog().recording);
    press({}, Key::Escape);
    frame();
    EXPECT_FALSE(dialog().open);
}

// Only the rows in view are laid out: the last action's button does not
// exist until the table is scrolled to it.
TEST_F(ShortcutsWindow, OnlyVisibleRowsAreLaidOut) {
    open();
    const std::string last = shortcuts::slot_button_id(Action::DialogClose, 0);
    activate(table_window(), last);
    EXPECT_FALSE(dialog().recording);
    ImGuiWindow* table = table_window();
    ASSERT_NE(table, nullptr);
    // The distance from one row's top to the next, the spacing included.
    const float row = kavelon_app::ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_GT(table->ContentSize.y, row * 60.0f);  // the whole list's height, though few rows are drawn
    // The same list the table draws, so an entry's index here is its place in the table.
    const std::vector<kavelon_app::Row> rows = dialog().rows(bindings());
    const auto at = std::find(rows.begin(), rows.end(),
                              kavelon_app::Row{kavelon_app::Row::Kind::Action, kavelon_settings::Group::Global,
                                               Action::DialogClose});
    ASSERT_NE(at, rows.end());
    ImGui::SetScrollY(table, row * static_cast<float>(at - rows.begin()));
    // ImGui applies a requested scroll when the window is next drawn, so the row can be activated
    // after this frame at the earliest.
    frame();
    activate(table_window(), last);
    EXPECT_EQ(dialog().recording, (RecordingSlot{Action::DialogClose, 0}));
}

}  // namespace
