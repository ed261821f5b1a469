#pragma once
// The few GL entry points the shell calls itself, resolved through GLFW for
// the current context so one table serves GLX and EGL alike.

#include <GLES3/gl3.h>

namespace kavelon_desktop::gl {

struct Functions {
    decltype(&::glGetString) GetString = nullptr;
    decltype(&::glGetIntegerv) GetIntegerv = nullptr;
    decltype(&::glViewport) Viewport = nullptr;
    decltype(&::glClearColor) ClearColor = nullptr;
    decltype(&::glClear) Clear = nullptr;
    decltype(&::glGenTextures) GenTextures = nullptr;
    decltype(&::glDeleteTextures) DeleteTextures = nullptr;
    decltype(&::glBindTexture) BindTexture = nullptr;
    decltype(&::glTexParameteri) TexParameteri = nullptr;
    decltype(&::glTexImage2D) TexImage2D = nullptr;
    decltype(&::glTexSubImage2D) TexSubImage2D = nullptr;
    decltype(&::glPixelStorei) PixelStorei = nullptr;
    decltype(&::glReadPixels) ReadPixels = nullptr;
    decltype(&::glBlendFuncSeparate) BlendFuncSeparate = nullptr;

    // With the context current; false when an entry point is missing.
    bool load();
};

}  // namespace kavelon_desktop::gl
