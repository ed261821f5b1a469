/*
 * Settles which rendering backend to request and explains the choice on standard error. A
 * command-line value beats the environment variable; the winner is trimmed and compared without
 * regard to case, and an unknown word is reported and treated as automatic. One overload of
 * `resolve_renderer` works only on its arguments and collects the messages, while the other reads
 * the real environment and prints them.
 */
#include "kavelon_desktop/renderer.hpp"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include <fmt/format.h>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_desktop {

std::string_view renderer_name(Renderer renderer) { return renderer == Renderer::Gpu ? "gpu" : "opengl"; }

std::ostream& operator<<(std::ostream& os, Renderer renderer) { return os << renderer_name(renderer); }

// Text that is not valid UTF-8 counts as unset, whereas a variable set to nothing gives an empty
// string.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !kavelon_base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // Tested on the unsigned value: where `char` is signed, the bytes of Cyrillic
                // letters are negative and would be taken for control characters.
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out += '"';
    return out;
}

RendererResolution resolve_renderer(std::span<const std::string> args, std::optional<std::string> env_renderer) {
    std::optional<std::string> request;
    bool from_command_line = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--renderer") {
            // A trailing `--renderer` without a value leaves the flag false, so the environment
            // still decides. The first occurrence ends the search either way.
            if (i + 1 < args.size()) {
                request = args[i + 1];
                from_command_line = true;
            }
            break;
        }
        if (a.starts_with("--renderer=")) {
            request = a.substr(std::string_view("--renderer=").size());
            from_command_line = true;
            break;
        }
    }
    // `--renderer=` with nothing after it does count as given: the environment is ignored and the
    // automatic choice follows without a warning.
    if (!from_command_line) request = std::move(env_renderer);

    RendererResolution r;
    const std::string_view trimmed = request ? kavelon_base::trim_white_space(*request) : std::string_view();
    const std::string lower = kavelon_base::ascii_lower(trimmed);
    if (lower == "gpu" || lower == "opengl") {
        r.renderer = lower == "gpu" ? Renderer::Gpu : Renderer::OpenGl;
        r.reason = REASON_EXPLICIT;
    } else if (!trimmed.empty() && lower != "auto") {
        r.messages.push_back(fmt::format(
            "Kavelon: неизвестный рендерер {}; доступны auto, gpu и opengl. Используется auto.", quoted(trimmed)));
    }
    r.messages.push_back(fmt::format("Kavelon: рендерер {} ({})", renderer_name(r.renderer), r.reason));
    return r;
}

Renderer resolve_renderer(std::span<const std::string> args) {
    const RendererResolution r = resolve_renderer(args, env_text("KAVELON_RENDERER"));
    for (const auto& line : r.messages) std::fprintf(stderr, "%s\n", line.c_str());
    return r.renderer;
}

}  // namespace kavelon_desktop
