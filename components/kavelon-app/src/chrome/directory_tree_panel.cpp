/*
 * Draws the folder tree beside the gallery and keeps its listings up to date. Drawing mostly notes
 * what was clicked in a TreeOutcome; expanding, opening and exporting follow once the window is
 * done. Subfolders are read on worker threads, which send their results through a channel that the
 * drawing function empties at the start of a frame. Only the drawing function touches the tree on
 * their behalf, so the workers need nothing but copied paths and a number.
 */
#include <imgui.h>

#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/tree_status_row.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_local/browse.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_app {

namespace {

namespace fs = std::filesystem;
using kavelon_settings::Key;

constexpr float PANEL_WIDTH = 220.0f;
constexpr float STEP = 14.0f;       // indent per level
constexpr float LEAF_GAP = 18.0f;   // where a folder without subfolders has no button
constexpr float COUNT_GAP = 8.0f;   // between the name and the photo count

// The focus is copied before drawing, so a key that moves it shows next
// frame; what is expanded changes only after drawing.
struct TreeDraw {
    DirectoryTreeState& tree;
    const std::optional<fs::path>& focused;
    TreeOutcome& out;
};

bool pressed(const kavelon_ui::UiContext& ctx, Key key) {
    for (const auto& press : ctx.input().key_presses) {
        if (press.key == key) return true;
    }
    return false;
}

std::string node_name(const fs::path& path) {
    const std::string name = path.filename().string();
    // ImGui expects UTF-8, so a name in another encoding is shown as a question mark.
    return kavelon_base::is_valid_utf8(name) ? name : "?";
}

std::string root_label(const fs::path& root) {
    const std::string name = root.filename().string();
    // A root such as "/" has no usable last component, so the display path is shown instead.
    if (kavelon_local::browse::is_plain_subdirectory_name(name) && kavelon_base::is_valid_utf8(name)) return name;
    return kavelon_domain::source::display_path(root);
}

// Both the opened folder and the focused one are highlighted; an empty focus equals no path.
bool marked(const TreeDraw& d, const fs::path& path) { return path == d.tree.current || path == d.focused; }

// A click selects; a double click also expands or collapses.
void name_button(TreeDraw& d, const std::string& label, const fs::path& path, float width) {
    if (ImGui::Selectable(label.c_str(), marked(d, path), ImGuiSelectableFlags_AllowDoubleClick, ImVec2(width, 0.0f))) {
        d.out.select = path;
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) d.out.toggle = path;
    if (ImGui::BeginPopupContextItem()) {
        // The menu only records the request, which is carried out after drawing.
        tree_export_menu(path, d.out.export_to);
        ImGui::EndPopup();
    }
}

// Declared ahead because node_row and children_rows call each other, going one level deeper each
// time.
void children_rows(TreeDraw& d, const fs::path& folder, std::uint32_t depth);

void node_row(TreeDraw& d, const DirectoryNode& node, std::uint32_t depth) {
    // Folders in different branches can share a name, so the full path serves as the ID.
    ImGui::PushID(node.path.c_str());
    ImGui::Dummy(ImVec2(STEP * static_cast<float>(depth), 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    // Read once, so the button's sign and the rows below agree within the frame.
    const bool open = d.tree.expanded.contains(node.path);
    if (node.has_children) {
        if (ImGui::SmallButton(open ? "-" : "+")) d.out.toggle = node.path;
        ImGui::SameLine();
    } else {
        ImGui::Dummy(ImVec2(LEAF_GAP, 0.0f));
        ImGui::SameLine(0.0f, 0.0f);
    }
    const std::string count = node.photo_count > 0 ? std::to_string(node.photo_count) : std::string();
    const float count_width = count.empty() ? 0.0f : ImGui::CalcTextSize(count.c_str()).x;
    // The count stands at the right edge, so its width and gap are taken off: 150 available and a
    // count 20 wide leave 122 for the name.
    const float room = ImGui::GetContentRegionAvail().x - (count.empty() ? 0.0f : count_width + COUNT_GAP);
    // A width of 0 would make the Selectable take all remaining room and cover the count, so at
    // least 1 is passed.
    name_button(d, node_name(node.path), node.path, room > 1.0f ? room : 1.0f);
    if (!count.empty()) {
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - count_width);
        ImGui::TextDisabled("%s", count.c_str());
    }
    // Popped before the children are drawn, so their IDs do not depend on the parent's.
    ImGui::PopID();
    if (open) children_rows(d, node.path, depth + 1);
}

// What stands below an expanded folder: its children, or why not yet.
void children_rows(TreeDraw& d, const fs::path& folder, std::uint32_t depth) {
    const ChildrenState* state = d.tree.children_state(folder);
    // Expanded but never asked for, so there is nothing to show yet.
    if (state == nullptr) return;
    if (const auto* loaded = std::get_if<tree::Loaded>(state)) {
        for (const DirectoryNode& child : loaded->children) node_row(d, child, depth);
    } else if (std::holds_alternative<tree::Loading>(*state)) {
        tree_status_row(depth, i18n::tr(i18n::keys::loading_dots));
    } else {
        tree_status_row(depth, i18n::tr(i18n::keys::folder_unavailable));
    }
}

// Keys count only over the panel, so the arrows stay the gallery's.
void focus_keys(const kavelon_ui::UiContext& ctx, DirectoryTreeState& tree) {
    if (pressed(ctx, Key::ArrowDown)) tree.move_focus(1);
    if (pressed(ctx, Key::ArrowUp)) tree.move_focus(-1);
    if (pressed(ctx, Key::Home)) tree.focus_edge(false);
    if (pressed(ctx, Key::End)) tree.focus_edge(true);
}

void open_keys(const kavelon_ui::UiContext& ctx, DirectoryTreeState& tree, TreeOutcome& out) {
    // Enter opens the focused row, while Left and Right start from the current folder. If several
    // are pressed in one frame, the last check that applies wins.
    if (pressed(ctx, Key::Enter) && tree.focused) out.select = *tree.focused;
    // select_parent has already moved the current folder here; the outcome makes the application
    // open it too.
    if (pressed(ctx, Key::ArrowLeft) && tree.select_parent()) out.select = tree.current;
    if (pressed(ctx, Key::ArrowRight)) {
        const auto* listed = tree.loaded_children(tree.current);
        if (listed && !listed->empty()) out.select = listed->front().path;
    }
}

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// Below the toolbar, at the left edge, down to the bottom.
void directory_tree_panel(const kavelon_ui::UiContext& ctx, TreeDraw& d, float top) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + top));
    ImGui::SetNextWindowSize(ImVec2(PANEL_WIDTH, viewport->WorkSize.y - top));
    if (ImGui::Begin("kavelon_directory_tree", nullptr, PANEL_FLAGS)) {
        // Asked once before the rows, so both groups of keys go by the same answer.
        const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
        ImGui::TextUnformatted(i18n::tr(i18n::keys::folders).data());
        ImGui::Separator();
        if (hovered) focus_keys(ctx, d.tree);
        const fs::path& root = d.tree.root;
        name_button(d, root_label(root), root, 0.0f);
        if (d.tree.expanded.contains(root)) {
            // The root's own row has no indent, so its children begin at level 1.
            children_rows(d, root, 1);
        } else if (ImGui::SmallButton("+")) {
            d.out.toggle = root;
        }
        if (hovered) open_keys(ctx, d.tree, d.out);
    }
    ImGui::End();
}

// Runs on a worker thread, so it uses only its arguments and returns an error as text.
ChildListing list_children(const fs::path& root, const fs::path& folder) {
    auto listed = kavelon_local::scan::list_child_directories(root, folder);
    if (!listed) return std::unexpected(listed.error().message());
    std::vector<DirectoryNode> nodes;
    nodes.reserve(listed->size());
    for (auto& dir : *listed) nodes.push_back({std::move(dir.path), dir.image_count, dir.has_children});
    return nodes;
}

}  // namespace

void KavelonApp::draw_directory_tree_panel(kavelon_ui::UiContext& ctx) {
    // Stays 0 on each path that draws no panel, so the rest of the layout keeps no room for it.
    chrome.tree_width = 0.0f;
    auto& tree = sources.directory_tree;
    // Emptied even while the panel is hidden. The root is compared because the tree may have been
    // replaced since the reading began, and the generation sorts out older readings within the
    // same tree.
    while (auto listing = sources.tree_results.receiver.try_recv()) {
        if (tree && listing->root == tree->root) {
            tree->finish_loading(listing->folder, listing->generation, std::move(listing->result));
        }
    }
    if (!tree || chrome.central_view != kavelon_domain::AppState::Gallery) return;
    const auto* root_children = tree->loaded_children(tree->root);
    // The panel hides only once the root is known to have no subfolders; while that is unknown it
    // stays.
    const bool shown = !gallery.ui.fullscreen && !(root_children && root_children->empty());
    TreeOutcome out;
    // A new tree opens its root and lists it as soon as it is shown.
    if (shown && !tree->expanded.contains(tree->root) && !tree->children_state(tree->root)) out.toggle = tree->root;
    std::vector<std::pair<fs::path, std::uint64_t>> begun;
    // Flips the folder and starts a listing only if nothing is recorded for it. A failed listing
    // counts as recorded, so collapsing and expanding does not read it again.
    const auto apply_toggle = [&] {
        if (!out.toggle) return;
        tree->toggle_expanded(*out.toggle);
        if (tree->children_state(*out.toggle)) return;
        if (const auto number = tree->begin_loading(*out.toggle)) begun.emplace_back(*out.toggle, *number);
    };
    // The first run opens a new root before drawing, so its loading row shows at once. The reset
    // that follows keeps the second run from collapsing it again.
    apply_toggle();
    out.toggle.reset();
    if (shown) {
        const std::optional<fs::path> focused = tree->focused;
        TreeDraw draw{*tree, focused, out};
        directory_tree_panel(ctx, draw, chrome.toolbar_height);
        chrome.tree_width = PANEL_WIDTH;
    }
    // Handles a click made during drawing, when the expanded set was still in use.
    apply_toggle();
    // Copied before a folder is opened, so the workers carry the root their listings began under,
    // whatever opening does to the tree.
    const fs::path root = tree->root;
    if (out.select) {
        tree->select(*out.select);
        open_folder_with_tree(*out.select, ctx, true);
    }
    if (out.export_to) export_selection_to_tree_folder(out.export_to->folder, out.export_to->request);
    // Started last, one worker for each listing begun in this frame. Each owns its copies of the
    // paths, the sender and the repainter, and asks for a repaint after sending, as the result is
    // picked up only when a frame is drawn.
    for (auto& [folder, number] : begun) {
        kavelon_base::worker::spawn([sender = sources.tree_results.sender, repainter = ctx.repainter(), root,
                                     folder = std::move(folder), number = number]() mutable {
            (void)sender.send(TreeListing{root, folder, number, list_children(root, folder)});
            if (repainter) repainter->request_repaint();
        });
    }
}

}  // namespace kavelon_app
