#pragma once
// The tags as folders of their "/"-separated names, and the rows the tag
// window draws from it. Segments that differ only in letter case share one
// node, named as first met. Built afresh for each frame that shows it.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/tag.hpp"

namespace kavelon_tags {

using kavelon_domain::Tag;

struct TagTreeNode;
struct TagTreeRow;
// Keyed by the lower-case segment, in byte order of the keys.
using TagTreeMap = std::map<std::string, TagTreeNode>;

struct TagTreeNode {
    std::string segment;     // as first met
    std::string path;        // the full path as first met
    std::optional<Tag> tag;  // the tag whose whole name ends here
    TagTreeMap children;

    // This node's rows at `depth`: a folder row (with the node's own tag
    // below it, also when collapsed) and the children unless collapsed; a
    // node without children is one tag row.
    void push_rows(std::size_t depth, const std::set<std::string>& collapsed,
                   std::vector<TagTreeRow>& rows) const;
};

struct TagTreeRow {
    std::string label;       // a segment in the tree, the whole name in flat lists
    std::string path;        // the folder path, or the tag's name
    std::optional<Tag> tag;  // none on a folder row
    std::size_t depth = 0;
    bool is_folder = false;
    bool collapsed = false;  // folder rows only

    friend bool operator==(const TagTreeRow&, const TagTreeRow&) = default;
};

struct TagTree {
    TagTreeMap roots;

    // The tags in their order; a later tag with a path that differs only in
    // letter case replaces an earlier one at its node.
    [[nodiscard]] static TagTree build(std::span<const Tag> tags);
    [[nodiscard]] std::vector<TagTreeRow> rows(const std::set<std::string>& collapsed) const;
};

// Inserts `tag` below `nodes` along `segments`; `prefix` is the path of
// the tag's own segments above them.
void insert_node(TagTreeMap& nodes, std::span<const std::string> segments, const std::string& prefix,
                 const Tag& tag);

// One row per tag at depth 0, labelled with its whole name.
[[nodiscard]] std::vector<TagTreeRow> flat_rows(std::span<const Tag> tags);

}  // namespace kavelon_tags
