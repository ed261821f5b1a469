#pragma once
// A tag dragged from the "Tags" window onto frames: one payload type for
// every drop target (gallery cells, compare cells, the window's own rows).
// The payload is the tag id's text, without a terminator.

#include <optional>

#include "kavelon_domain/tag.hpp"

namespace kavelon_app::tag_drag {

inline constexpr const char* PAYLOAD_TYPE = "kavelon_tag";

// Right after the item the drag starts on: makes it a source of `tag`,
// shown by its name under the pointer.
void offer(const kavelon_domain::Tag& tag);

struct Hovering {
    kavelon_domain::TagId tag;
    bool released = false;  // dropped in this frame
};

// Between BeginDragDropTarget and EndDragDropTarget: the tag while one
// hovers over the target. Draws nothing; the target outlines itself.
[[nodiscard]] std::optional<Hovering> accept();

// A tag is being dragged somewhere in this frame.
[[nodiscard]] bool dragging();

}  // namespace kavelon_app::tag_drag
