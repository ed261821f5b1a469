#include "kavelon_desktop/renderer.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace kavelon_desktop {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string_view renderer_name(Renderer renderer) { return renderer == Renderer::Gpu ? "gpu" : "opengl"; }

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > text.size()) return false;
        char32_t c = b0 & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !valid_utf8(value)) return std::nullopt;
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
    if (!from_command_line) request = std::move(env_renderer);

    RendererResolution r;
    const std::string_view trimmed = request ? trim(*request) : std::string_view();
    const std::string lower = ascii_lower(trimmed);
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
