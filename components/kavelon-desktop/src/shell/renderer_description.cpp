/*
 * Turns the chosen renderer's details and a failed start into text for people. Both functions only
 * format their arguments and change nothing.
 */
#include <fmt/format.h>

#include "kavelon_desktop/logger.hpp"
#include "kavelon_desktop/renderer.hpp"
#include "kavelon_desktop/shell.hpp"

namespace kavelon_desktop {

std::string renderer_description(const RendererInfo& info) {
    if (const auto* gpu = std::get_if<GpuRendererInfo>(&info)) {
        return fmt::format("рендерер gpu, backend {}, адаптер {} ({}), доступные адаптеры: {}", gpu->api,
                           kavelon_desktop::quoted(gpu->adapter_name), gpu->adapter_type, gpu->adapter_count);
    }
    if (const auto* gl = std::get_if<OpenGlRendererInfo>(&info)) {
        // Only a major version below 2 is called probably software; 3.3, for example, is reported
        // as unconfirmed, since the version alone does not prove acceleration.
        const char* acceleration = gl->major < 2 ? "вероятно программный" : "не подтверждено; сравните нагрузку CPU";
        return fmt::format("рендерер opengl, OpenGL {}.{}, embedded: {}, ускорение: {}, детали версии: {}", gl->major,
                           gl->minor, gl->embedded ? "true" : "false", acceleration, gl->version_detail);
    }
    // Reached when the variant holds neither kind of details.
    return "рендерер не сообщён";
}

std::string failure_text(Renderer renderer, const ShellError& error) {
    const bool opengl_setup = error.kind == ShellErrorKind::OpenGlConfig || error.kind == ShellErrorKind::OpenGlContext ||
                              error.kind == ShellErrorKind::OpenGlPainter || error.kind == ShellErrorKind::GpuLayer;
    // The long advice lists the variants tried for opengl and suggests the gpu renderer, so it
    // would mislead after a gpu failure; that and other kinds of error show their own message.
    if (renderer == Renderer::OpenGl && opengl_setup) {
        return fmt::format(
            "Kavelon: не удалось создать контекст OpenGL для рендерера opengl.\n"
            "\n"
            "Драйвер отклонил все варианты: OpenGL 3.3 Core, OpenGL ES и профиль\n"
            "совместимости. Точные причины отказа каждой попытки покажет {}=debug.\n"
            "\n"
            "Запустите приложение с явным аппаратным бэкендом: --renderer gpu.",
            LOG_LEVEL_VARIABLE);
    }
    return "Kavelon: " + error.message;
}

}  // namespace kavelon_desktop
