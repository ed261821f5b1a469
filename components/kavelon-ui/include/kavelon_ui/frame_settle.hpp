#pragma once
// Whether the toolkit needs one more frame to show what this frame began: a
// window that appears is held hidden for a frame while its size is
// measured, and one that fits its contents takes a frame or two more. A
// shell that draws only when asked would otherwise leave it unseen until
// the next input event. Call after the frame has been rendered.

namespace kavelon_ui {

[[nodiscard]] bool needs_another_frame();

}  // namespace kavelon_ui
