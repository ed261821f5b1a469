#pragma once
// Which renderer the window runs: the GPU layer (OpenGL ES 3 over EGL) or
// desktop OpenGL over GLX.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_desktop {

enum class Renderer { Gpu, OpenGl };

// "gpu" or "opengl".
std::string_view renderer_name(Renderer renderer);
// The name; keeps test names and failure messages readable.
std::ostream& operator<<(std::ostream& os, Renderer renderer);

inline constexpr std::string_view REASON_NO_GPU_CHECK = "проверка GPU недоступна";
inline constexpr std::string_view REASON_EXPLICIT = "выбран явно";

struct RendererResolution {
    Renderer renderer = Renderer::Gpu;
    std::string_view reason = REASON_NO_GPU_CHECK;
    // Lines for standard error, in order, without line feeds.
    std::vector<std::string> messages;
};

// `args` includes the program name; `env_renderer` is KAVELON_RENDERER's
// value when it is set and valid UTF-8.
RendererResolution resolve_renderer(std::span<const std::string> args, std::optional<std::string> env_renderer);

// The same over the process environment, printing the messages.
Renderer resolve_renderer(std::span<const std::string> args);

// A text in double quotes with control characters, quotes and backslashes
// escaped.
std::string quoted(std::string_view text);

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace kavelon_desktop
