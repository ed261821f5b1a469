/*
 * Asks GLFW for a window's X11 id, answering 0 for a null window.
 */
#include "shell/x11_window.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace kavelon_desktop {

unsigned long x11_window_of(GLFWwindow* window) { return window != nullptr ? glfwGetX11Window(window) : 0; }

}  // namespace kavelon_desktop
