/*
 * Fills the table of GL function pointers by asking GLFW for each name. The lookup works on the
 * current context, so one must be current before load() runs.
 */
#include "shell/gl.hpp"

#include <GLFW/glfw3.h>

namespace kavelon_desktop::gl {

namespace {
// The slot's own type drives the cast, so each pointer keeps its exact GL signature.
template <class F>
bool resolve(F& slot, const char* name) {
    slot = reinterpret_cast<F>(glfwGetProcAddress(name));
    return slot != nullptr;
}
}  // namespace

bool Functions::load() {
    // &= does not short-circuit, so the remaining entries are still resolved after one is missing.
    bool ok = true;
    ok &= resolve(GetString, "glGetString");
    ok &= resolve(GetIntegerv, "glGetIntegerv");
    ok &= resolve(Viewport, "glViewport");
    ok &= resolve(ClearColor, "glClearColor");
    ok &= resolve(Clear, "glClear");
    ok &= resolve(GenTextures, "glGenTextures");
    ok &= resolve(DeleteTextures, "glDeleteTextures");
    ok &= resolve(BindTexture, "glBindTexture");
    ok &= resolve(TexParameteri, "glTexParameteri");
    ok &= resolve(TexImage2D, "glTexImage2D");
    ok &= resolve(TexSubImage2D, "glTexSubImage2D");
    ok &= resolve(PixelStorei, "glPixelStorei");
    ok &= resolve(ReadPixels, "glReadPixels");
    ok &= resolve(BlendFuncSeparate, "glBlendFuncSeparate");
    return ok;
}

}  // namespace kavelon_desktop::gl
