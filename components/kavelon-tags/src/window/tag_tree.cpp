/*
 * Turns tags with slash-separated names into a tree, and the tree into indented rows for a list.
 * Building splits each name and walks down one level per segment, creating nodes where none exist;
 * listing then goes depth first from the roots. Nodes are keyed by name_key of their segment, so
 * spellings with the same key share one node, while collapsed folders are looked up by the exact
 * path text the node stores.
 */
#include "kavelon_tags/tag_tree.hpp"

#include "kavelon_tags/name_key.hpp"

namespace kavelon_tags {

namespace {

// Empty segments are kept: "A//B" is three.
std::vector<std::string> split_segments(const std::string& name) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        segments.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    segments.push_back(name.substr(start));
    return segments;
}

TagTreeRow tag_row(const TagTreeNode& node, std::size_t depth) {
    return {node.segment, node.path, node.tag, depth, false, false};
}

}  // namespace

void insert_node(TagTreeMap& nodes, std::span<const std::string> segments, const std::string& prefix,
                 const Tag& tag) {
    if (segments.empty()) return;
    const std::string& segment = segments.front();
    const std::string path = prefix.empty() ? segment : prefix + "/" + segment;
    const auto [at, added] = nodes.try_emplace(name_key(segment));
    TagTreeNode& node = at->second;
    // The first spelling names the node. After "Travel/Italy", the tag "travel/Rome" joins the
    // folder shown as "Travel", though its own node gets the path "travel/Rome".
    if (added) {
        node.segment = segment;
        node.path = path;
    }
    if (segments.size() == 1) {
        // A later tag whose segments have the same keys replaces the earlier one here.
        node.tag = tag;
        return;
    }
    // The tag's own path goes down, not the node's: a second spelling of a
    // folder keeps its spelling in the paths below.
    insert_node(node.children, segments.subspan(1), path, tag);
}

TagTree TagTree::build(std::span<const Tag> tags) {
    TagTree tree;
    for (const Tag& tag : tags) {
        const std::vector<std::string> segments = split_segments(tag.name.text());
        insert_node(tree.roots, segments, std::string(), tag);
    }
    return tree;
}

void TagTreeNode::push_rows(std::size_t depth, const std::set<std::string>& collapsed,
                            std::vector<TagTreeRow>& rows) const {
    if (children.empty()) {
        rows.push_back(tag_row(*this, depth));
        return;
    }
    const bool closed = collapsed.contains(path);
    rows.push_back({segment, path, std::nullopt, depth, true, closed});
    // A node can be a tag and a folder at once. Its tag then gets a row of its own one level
    // deeper, pushed before the closed check so that collapsing the folder does not hide it.
    if (tag) rows.push_back(tag_row(*this, depth + 1));
    if (closed) return;
    for (const auto& [key, child] : children) child.push_rows(depth + 1, collapsed, rows);
}

std::vector<TagTreeRow> TagTree::rows(const std::set<std::string>& collapsed) const {
    std::vector<TagTreeRow> out;
    for (const auto& [key, root] : roots) root.push_rows(0, collapsed, out);
    return out;
}

std::vector<TagTreeRow> flat_rows(std::span<const Tag> tags) {
    std::vector<TagTreeRow> rows;
    rows.reserve(tags.size());
    for (const Tag& tag : tags) rows.push_back({tag.name.text(), tag.name.text(), tag, 0, false, false});
    return rows;
}

}  // namespace kavelon_tags
