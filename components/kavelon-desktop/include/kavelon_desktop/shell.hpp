#pragma once
// The native window: GLFW with Dear ImGui, drawn through desktop OpenGL over
// GLX (renderer opengl) or OpenGL ES 3 over EGL (renderer gpu).

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "kavelon_desktop/native_options.hpp"
#include "kavelon_ui/ui_context.hpp"

struct GLFWwindow;

namespace kavelon_desktop {

enum class ShellErrorKind {
    OpenGlConfig,
    OpenGlContext,
    OpenGlPainter,
    GpuLayer,
    AppCreation,
    Windowing,
    EventLoop,
};

struct ShellError {
    ShellErrorKind kind;
    std::string message;
};

struct GpuRendererInfo {
    std::string api;           // e.g. "OpenGL ES 3.2"
    std::string adapter_name;  // the driver's renderer string
    std::string adapter_type;  // discrete, integrated, virtual, CPU or other
    std::size_t adapter_count = 0;
};

struct OpenGlRendererInfo {
    int major = 0;
    int minor = 0;
    bool embedded = false;
    std::string version_detail;  // the vendor part of the version string
};

using RendererInfo = std::variant<std::monostate, GpuRendererInfo, OpenGlRendererInfo>;

std::string renderer_description(const RendererInfo& info);

// The text printed when the window failed, without the final line feed.
std::string failure_text(Renderer renderer, const ShellError& error);

// What the application sees of the running window, in the creation callback
// and in every frame. UI thread only, except the repainter.
class ShellContext : public kavelon_ui::UiContext {
public:
    virtual const RendererInfo& renderer_info() const = 0;
    // Inner size in logical points.
    virtual std::pair<int, int> window_size() const = 0;
    virtual GLFWwindow* native_window() const = 0;
};

class ShellApp {
public:
    virtual ~ShellApp() = default;
    // Draws one frame with Dear ImGui.
    virtual void frame(ShellContext& ctx) = 0;
};

using CreateApp = std::function<std::unique_ptr<ShellApp>(ShellContext& ctx)>;

// Opens the window and runs the event loop until the window closes; the
// application is dropped before the window goes away.
std::expected<void, ShellError> run_native(std::string_view app_name, const NativeOptions& options,
                                           const CreateApp& create);

}  // namespace kavelon_desktop
