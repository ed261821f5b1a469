/*
 * Checks a frame's context menu at two levels: the entry lists built from a CellMenuInput, and the
 * requests that come back once those entries are drawn and clicked. The list tests call
 * cell_menu_entries and tag_entries directly. The click tests run fill_cell_menu against
 * ScriptedSurface, a fake drawing layer that reports chosen labels as clicked and logs what was
 * drawn, then compare the returned CellMenu, the tag name draft and the number of closes. Entries
 * are found by their translated text, so the language must be set before a list is built; the
 * fixture does that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using kavelon_app::CellMenu;
using kavelon_app::CellMenuInput;
using kavelon_app::MenuAction;
using kavelon_app::MenuEntry;
using kavelon_app::TagEntry;
using Kind = MenuEntry::Kind;

// The result of parse is dereferenced unchecked, so a test must pass a name that parse accepts.
kavelon_domain::Tag tag(const char* id, const char* name, kavelon_domain::TagColor color = {10, 20, 30}) {
    return {kavelon_domain::TagId(id), *kavelon_domain::TagName::parse(name), color, 0, true};
}

// The current language outlives a test, so it is switched to English for the label comparisons and
// put back to Russian afterwards, even when an assertion fails.
class English : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

// The visible part of an entry: its text, enabled, hint.
struct Shown {
    // Left implicit and with defaults so that the tables can write {"Select"} for an enabled entry
    // without a hint.
    Shown(std::string l, bool e = true, std::string h = {}) : label(std::move(l)), enabled(e), hint(std::move(h)) {}
    std::string label;
    bool enabled;
    std::string hint;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Flattens the entries into comparable rows. A separator becomes "---" whatever its label, and a
// missing hint becomes an empty string, so this view cannot tell a missing hint from an empty one;
// CompareNeedsTwoToFourFrames checks has_value() for that.
std::vector<Shown> shown(const CellMenuInput& input) {
    std::vector<Shown> out;
    for (const MenuEntry& e : kavelon_app::cell_menu_entries(input)) {
        out.push_back({e.kind == Kind::Separator ? "---" : e.label, e.enabled, e.disabled_hint.value_or("")});
    }
    return out;
}

const std::string HINT = "Select 2 to 4 frames with right-click or Space";

struct EntriesCase {
    const char* name;
    CellMenuInput input;
    std::vector<Shown> expected;
};

TEST_F(English, EntriesFollowTheFrameAndTheSelection) {
    CellMenuInput gallery;
    gallery.open_label = "Open fullscreen";
    gallery.local_path = "/photos/a.jpg";
    CellMenuInput picked = gallery;
    picked.is_picked = true;
    picked.is_marked = true;
    picked.selection_count = 2;
    // Copied from gallery and not from picked, so this frame is neither picked nor marked.
    CellMenuInput remote = gallery;
    remote.local_path.reset();
    remote.selection_count = 1;
    // Built from scratch: without open_label the list starts at "Select". Five selected frames are
    // one more than Compare accepts, which gives the same hint as too few, while "Clear selection"
    // stays enabled.
    CellMenuInput viewer;
    viewer.can_copy_image = true;
    viewer.local_path = "/photos/a.jpg";
    viewer.selection_count = 5;
    const EntriesCase cases[] = {
        {"nothing selected",
         gallery,
         {{"Open fullscreen"}, {"Select"}, {"Compare", false, HINT}, {"Clear selection", false}, {"---"},
          {"Copy file name"}, {"Copy full path"}, {"To delete"}, {"---"}, {"Tags"}}},
        {"picked, marked, two selected",
         picked,
         {{"Open fullscreen"}, {"Clear selection"}, {"Compare"}, {"Clear selection"}, {"---"}, {"Copy file name"},
          {"Copy full path"}, {"Revert"}, {"---"}, {"Tags"}}},
        {"a remote frame has no full path; one selected still cannot compare",
         remote,
         {{"Open fullscreen"}, {"Select"}, {"Compare", false, HINT}, {"Clear selection"}, {"---"},
          {"Copy file name"}, {"To delete"}, {"---"}, {"Tags"}}},
        {"the viewer copies the image and has no open entry",
         viewer,
         {{"Select"}, {"Compare", false, HINT}, {"Clear selection"}, {"---"}, {"Copy file name"},
          {"Copy full path"}, {"Copy image to clipboard"}, {"To delete"}, {"---"}, {"Tags"}}},
    };
    for (const EntriesCase& c : cases) EXPECT_EQ(shown(c.input), c.expected) << c.name;
}

TEST_F(English, CompareNeedsTwoToFourFrames) {
    // Runs one step past both ends of the range: 1 and 5 must be refused, 2 and 4 accepted.
    for (std::size_t count = 0; count <= 5; ++count) {
        CellMenuInput input;
        input.selection_count = count;
        const auto entries = kavelon_app::cell_menu_entries(input);
        const auto compare = std::ranges::find(entries, MenuAction::Compare, &MenuEntry::action);
        // Stops here if the entry is missing, because the lines below dereference the iterator.
        ASSERT_NE(compare, entries.end());
        const bool enabled = count >= 2 && count <= 4;
        EXPECT_EQ(compare->enabled, enabled) << count;
        // The hint is tied to the disabled state in both directions: an enabled Compare must carry
        // none.
        EXPECT_EQ(compare->disabled_hint.has_value(), !enabled) << count;
    }
}

TEST_F(English, TagsAreTickedByIdAndHoverSaysWhatAClickDoes) {
    const std::vector catalogue{tag("tag-1", "Birds"), tag("tag-2", "Sea"), tag("tag-3", "sea2")};
    // Same name, other id: not ticked.
    const std::vector carried{tag("tag-2", "Sea"), tag("tag-9", "Birds")};
    CellMenuInput input;
    input.tags = catalogue;
    input.frame_tags = carried;
    const auto entries = kavelon_app::tag_entries(input);
    ASSERT_EQ(entries.size(), 3u);
    // "Birds" stays unticked although the frame carries a tag of that name, since that one has the
    // id tag-9 and not tag-1. The hover text follows the tick: "Assign tag" here, "Clear tag" for
    // "Sea".
    EXPECT_EQ(entries[0], (TagEntry{catalogue[0].id, "Birds", catalogue[0].color, false, "Assign tag"}));
    EXPECT_EQ(entries[1], (TagEntry{catalogue[1].id, "Sea", catalogue[1].color, true, "Clear tag"}));
    EXPECT_FALSE(entries[2].ticked);
}

// Clicks what it is told to and records what the menu drew.
class ScriptedSurface final : public kavelon_app::MenuSurface {
public:
    std::set<std::string> click;  // labels, tag names, "Create"
    // Returned by begin_tags; false plays a closed submenu, which keeps the tag entries out of a
    // test about the main ones.
    bool submenu_open = true;
    std::optional<std::string> type;  // replaces the draft
    bool enter = false;

    // Labels in drawing order, with marks for what is not a plain entry: "---" for a separator,
    // "end" for the end of the submenu, round brackets for the no-tags line and square brackets
    // for the name field's hint.
    std::vector<std::string> drawn;
    bool create_enabled = false;
    int closes = 0;

    bool button(const MenuEntry& e) override {
        drawn.push_back(e.label);
        // A disabled entry does not report a click even if the script names it, so a test cannot
        // trigger a request the user could not reach.
        return e.enabled && click.contains(e.label);
    }
    void separator() override { drawn.push_back("---"); }
    bool begin_tags(std::string_view label) override {
        drawn.emplace_back(label);
        return submenu_open;
    }
    void end_tags() override { drawn.push_back("end"); }
    void no_tags(std::string_view label) override { drawn.push_back("(" + std::string(label) + ")"); }
    bool tag_button(const TagEntry& e) override {
        // The tick goes into the log only. Clicks are matched on the bare name, so a script says
        // "Sea" for a ticked tag too.
        drawn.push_back((e.ticked ? "✔ " : "") + e.name);
        return click.contains(e.name);
    }
    bool name_field(std::string& draft, std::string_view hint) override {
        drawn.push_back("[" + std::string(hint) + "]");
        // Replaces the whole draft before Enter is reported, so the caller sees the new text and
        // the key in the same call. An empty string in type still counts as typing and clears the
        // draft.
        if (type) draft = *type;
        return enter;
    }
    bool create_button(std::string_view label, bool enabled) override {
        drawn.emplace_back(label);
        // Recorded before the click is decided, so a test can check the state of the button
        // without pressing it.
        create_enabled = enabled;
        return enabled && click.contains(std::string(label));
    }
    void close() override { ++closes; }
};

TEST_F(English, EachEntryRecordsItsRequestAndClosesTheMenu) {
    struct Click {
        const char* label;
        CellMenu expected;
    };
    // Each expected menu differs from a default CellMenu in one request. The whole struct is
    // compared, so a click that also set a second request would fail.
    CellMenu open, pick, compare, clear, name, path, image, mark;
    open.open = true;
    pick.toggle_pick = true;
    compare.compare = true;
    clear.clear_selection = true;
    name.copy_text = kavelon_app::CopyText{"a.jpg", 0};
    path.copy_text = kavelon_app::CopyText{"/photos/a.jpg", 1};
    image.copy_image = true;
    mark.toggle_mark = true;
    const Click clicks[] = {{"Open fullscreen", open}, {"Select", pick},          {"Compare", compare},
                            {"Copy file name", name},  {"Copy full path", path}, {"Copy image to clipboard", image},
                            {"To delete", mark}};
    for (const Click& c : clicks) {
        CellMenuInput input;
        input.open_label = "Open fullscreen";
        input.local_path = "/photos/a.jpg";
        input.file_name = "a.jpg";
        // Three selected frames enable Compare; with fewer than two its click would be swallowed
        // by the surface.
        input.selection_count = 3;
        input.can_copy_image = true;
        ScriptedSurface surface;
        surface.submenu_open = false;
        surface.click = {c.label};
        std::string draft;
        EXPECT_EQ(kavelon_app::fill_cell_menu(surface, input, draft), c.expected) << c.label;
        EXPECT_EQ(surface.closes, 1) << c.label;
    }
    // The lower "Clear selection" clears; with nothing picked the upper one reads "Select".
    CellMenuInput input;
    // One selected frame is enough to enable the lower entry. is_picked stays false on purpose: a
    // picked frame gives both entries the same label, and the surface would then click both.
    input.selection_count = 1;
    ScriptedSurface surface;
    surface.submenu_open = false;
    surface.click = {"Clear selection"};
    std::string draft;
    EXPECT_EQ(kavelon_app::fill_cell_menu(surface, input, draft), clear);
}

TEST_F(English, AnEmptyCatalogueShowsNoTagsThenTheNameField) {
    CellMenuInput input;
    ScriptedSurface surface;
    std::string draft;
    const CellMenu menu = kavelon_app::fill_cell_menu(surface, input, draft);
    EXPECT_EQ(menu, CellMenu{});
    EXPECT_EQ(surface.closes, 0);
    // Takes the last six items, since the main entries drawn before the submenu are not the
    // subject here. "Create" is drawn even though the empty draft leaves it disabled.
    const std::vector<std::string> tail(surface.drawn.end() - 6, surface.drawn.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Tags", "(No tags)", "---", "[New tag]", "Create", "end"}));
}

TEST_F(English, ATagEntryTogglesThatTag) {
    const std::vector catalogue{tag("tag-1", "Birds"), tag("tag-2", "Sea")};
    CellMenuInput input;
    input.tags = catalogue;
    // A span over the second element: the frame carries "Sea" but not "Birds".
    input.frame_tags = std::span(catalogue).subspan(1);
    ScriptedSurface surface;
    surface.click = {"Sea"};
    std::string draft = "kept";
    const CellMenu menu = kavelon_app::fill_cell_menu(surface, input, draft);
    EXPECT_EQ(menu.toggle_tag, kavelon_domain::TagId("tag-2"));
    EXPECT_EQ(surface.closes, 1);
    // Toggling an existing tag must not eat a name the user has half typed.
    EXPECT_EQ(draft, "kept");
    EXPECT_NE(std::ranges::find(surface.drawn, "✔ Sea"), surface.drawn.end());
    EXPECT_NE(std::ranges::find(surface.drawn, "Birds"), surface.drawn.end());
}

struct DraftCase {
    const char* typed;
    bool click_create;
    bool enter;
    bool create_enabled;
    // Empty when no tag may result; the loop then also expects the menu to stay open.
    std::optional<std::string> created;
    const char* draft_after;
};

// Either the button or Enter creates the tag, provided something is left after trimming. "  Sunset
// " gives "Sunset", empties the draft and closes the menu; "   " with both click and Enter gives
// nothing and keeps its spaces. "Sunset" with neither enables the button but creates nothing.
TEST_F(English, ANewTagIsTheTrimmedDraftInTheNewTagColour) {
    const DraftCase cases[] = {
        {"   ", true, true, false, std::nullopt, "   "},
        {"  Sunset ", true, false, true, "Sunset", ""},
        {"  Sunset ", false, true, true, "Sunset", ""},
        {"Sunset", false, false, true, std::nullopt, "Sunset"},
        {"", false, true, false, std::nullopt, ""},
    };
    for (const DraftCase& c : cases) {
        CellMenuInput input;
        ScriptedSurface surface;
        surface.type = c.typed;
        surface.enter = c.enter;
        if (c.click_create) surface.click = {"Create"};
        std::string draft;
        const CellMenu menu = kavelon_app::fill_cell_menu(surface, input, draft);
        EXPECT_EQ(surface.create_enabled, c.create_enabled) << c.typed;
        if (c.created) {
            // Must stop the test when empty, because the next line dereferences the optional.
            ASSERT_TRUE(menu.new_tag) << c.typed;
            EXPECT_EQ(*menu.new_tag, (kavelon_app::NewTag{*c.created, {229, 57, 53}}));
            EXPECT_EQ(surface.closes, 1);
        } else {
            EXPECT_FALSE(menu.new_tag) << c.typed;
            EXPECT_EQ(surface.closes, 0) << c.typed;
        }
        EXPECT_EQ(draft, c.draft_after) << c.typed;
    }
}

// With no open_label the pick entry comes first, so the indices are 0 for pick, 1 for compare and
// 2 for clear. One selected frame disables Compare and brings out its hint.
TEST_F(English, RussianLabelsComeFromTheSameEntries) {
    i18n::set_current_lang(i18n::Lang::Ru);
    CellMenuInput input;
    input.is_picked = true;
    input.selection_count = 1;
    const auto entries = kavelon_app::cell_menu_entries(input);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Снять выбор");
    EXPECT_EQ(entries[1].disabled_hint, "Выберите от 2 до 4 кадров правым кликом или пробелом");
    EXPECT_EQ(entries[2].label, "Сбросить выбор");
}

}  // namespace
