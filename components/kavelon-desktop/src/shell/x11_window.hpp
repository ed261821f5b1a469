#pragma once
// The X11 id of a GLFW window, for a toolkit of another connection that
// must name it; 0 where the window is not an X11 one.

struct GLFWwindow;

namespace kavelon_desktop {

[[nodiscard]] unsigned long x11_window_of(GLFWwindow* window);

}  // namespace kavelon_desktop
