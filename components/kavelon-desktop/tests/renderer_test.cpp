/*
 * Checks how the renderer is chosen and which texts the user gets about it. A command line and an
 * optional environment value go into `resolve_renderer`, which returns the renderer, the reason
 * and the messages to print, with the option taking precedence over the variable. The other tests
 * cover the description of a running backend and the text for a failed start. The Russian strings
 * are compared in full, so a changed wording in the program has to be changed here too.
 */
#include "kavelon_desktop/renderer.hpp"
#include "kavelon_desktop/shell.hpp"

#include <gtest/gtest.h>

namespace {

using kavelon_desktop::Renderer;

// The reason given whenever the choice is left to auto, which in these cases ends at gpu.
constexpr const char* NO_CHECK = "проверка GPU недоступна";
constexpr const char* EXPLICIT = "выбран явно";

TEST(ResolveRenderer, EdgeCases) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> env;
        Renderer renderer;
        const char* reason;
        // The complete message for an unknown name; unset where the request is understood or
        // absent.
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {{"kavelon"}, std::nullopt, Renderer::Gpu, NO_CHECK, std::nullopt},
        {{"kavelon", "--renderer=opengl"}, "gpu", Renderer::OpenGl, EXPLICIT, std::nullopt},
        // Empty after "=": no request, and the variable is not consulted.
        {{"kavelon", "--renderer="}, "opengl", Renderer::Gpu, NO_CHECK, std::nullopt},
        // Last argument without a value: the variable decides.
        {{"kavelon", "--renderer"}, "opengl", Renderer::OpenGl, EXPLICIT, std::nullopt},
        // Only the first option counts.
        {{"kavelon", "--renderer", "opengl", "--renderer=gpu"}, std::nullopt, Renderer::OpenGl, EXPLICIT, std::nullopt},
        {{"kavelon", "--renderer", " OpenGL "}, std::nullopt, Renderer::OpenGl, EXPLICIT, std::nullopt},
        {{"kavelon", "--renderer", "AUTO"}, std::nullopt, Renderer::Gpu, NO_CHECK, std::nullopt},
        {{"kavelon", "--renderer", "GPU"}, std::nullopt, Renderer::Gpu, EXPLICIT, std::nullopt},
        // The value after "--renderer" is taken whatever it is.
        {{"kavelon", "--renderer", "--clear-cache"}, std::nullopt, Renderer::Gpu, NO_CHECK,
         "Kavelon: неизвестный рендерер \"--clear-cache\"; доступны auto, gpu и opengl. Используется auto."},
        {{"kavelon"}, "vulkan", Renderer::Gpu, NO_CHECK,
         "Kavelon: неизвестный рендерер \"vulkan\"; доступны auto, gpu и opengl. Используется auto."},
        {{"kavelon"}, "  ", Renderer::Gpu, NO_CHECK, std::nullopt},
        {{"kavelon"}, "\u00a0opengl\u2003", Renderer::OpenGl, EXPLICIT, std::nullopt},
        {{"kavelon", "--renderer=\" \\x\"\tgl"}, std::nullopt, Renderer::Gpu, NO_CHECK,
         "Kavelon: неизвестный рендерер \"\\\" \\\\x\\\"\\tgl\"; доступны auto, gpu и opengl. Используется auto."},
        {{"kavelon", "--renderer-x", "opengl"}, std::nullopt, Renderer::Gpu, NO_CHECK, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row by its last argument and its variable; `back()` needs every row to
        // hold at least the program name.
        SCOPED_TRACE(c.args.back() + " / " + c.env.value_or("<unset>"));
        const auto r = kavelon_desktop::resolve_renderer(c.args, c.env);
        EXPECT_EQ(r.renderer, c.renderer);
        EXPECT_EQ(r.reason, c.reason);
        // Order matters: a warning comes before the line that states the choice. "vulkan"
        // therefore gives two messages, and a bare "kavelon" only "Kavelon: рендерер gpu (проверка
        // GPU недоступна)".
        std::vector<std::string> expected;
        if (c.warning) expected.push_back(*c.warning);
        expected.push_back(std::string("Kavelon: рендерер ") + (c.renderer == Renderer::Gpu ? "gpu" : "opengl") + " (" +
                           c.reason + ")");
        EXPECT_EQ(r.messages, expected);
    }
}

// The byte 0xff never occurs in UTF-8. The escape ends before "g", which is no hex digit. The
// variable belongs to the whole process, so it is removed again for the tests that follow.
TEST(ResolveRenderer, InvalidUtf8VariableIsNoRequest) {
    ::setenv("KAVELON_RENDERER", "open\xffgl", 1);
    EXPECT_EQ(kavelon_desktop::env_text("KAVELON_RENDERER"), std::nullopt);
    ::unsetenv("KAVELON_RENDERER");
}

// The argument holds one of several info types, and the type picks the sentence; a default one
// means nothing was reported.
TEST(RendererDescription, EachBackend) {
    using namespace kavelon_desktop;
    EXPECT_EQ(renderer_description(RendererInfo{}), "рендерер не сообщён");
    EXPECT_EQ(renderer_description(GpuRendererInfo{"OpenGL ES 3.2", "llvmpipe (LLVM 15)", "CPU", 1}),
              "рендерер gpu, backend OpenGL ES 3.2, адаптер \"llvmpipe (LLVM 15)\" (CPU), доступные адаптеры: 1");
    // The driver's text is quoted with its quotes and control characters escaped.
    EXPECT_EQ(renderer_description(GpuRendererInfo{"OpenGL ES 3.0", "GPU \"X\"\n", "other", 2}),
              "рендерер gpu, backend OpenGL ES 3.0, адаптер \"GPU \\\"X\\\"\\n\" (other), доступные адаптеры: 2");
    // The acceleration text is derived, as no field carries it: this 4.5 context reads as
    // unconfirmed, the 1.4 one below as probably software.
    EXPECT_EQ(renderer_description(OpenGlRendererInfo{4, 5, false, "(Core Profile) Mesa 22.3.6"}),
              "рендерер opengl, OpenGL 4.5, embedded: false, ускорение: не подтверждено; сравните нагрузку CPU, "
              "детали версии: (Core Profile) Mesa 22.3.6");
    EXPECT_EQ(renderer_description(OpenGlRendererInfo{1, 4, true, "x"}),
              "рендерер opengl, OpenGL 1.4, embedded: true, ускорение: вероятно программный, детали версии: x");
}

TEST(FailureText, OpenGlHintOnlyForOpenGlSetupErrors) {
    using namespace kavelon_desktop;
    // Replaces the error's own text entirely: the "x" passed in below appears nowhere in it.
    const std::string hint =
        "Kavelon: не удалось создать контекст OpenGL для рендерера opengl.\n"
        "\n"
        "Драйвер отклонил все варианты: OpenGL 3.3 Core, OpenGL ES и профиль\n"
        "совместимости. Точные причины отказа каждой попытки покажет KAVELON_LOG=debug.\n"
        "\n"
        "Запустите приложение с явным аппаратным бэкендом: --renderer gpu.";
    // The same four kinds give the hint under opengl but only the prefixed error under gpu, where
    // advice to switch to gpu would be no use.
    for (auto kind : {ShellErrorKind::OpenGlConfig, ShellErrorKind::OpenGlContext, ShellErrorKind::OpenGlPainter,
                      ShellErrorKind::GpuLayer}) {
        EXPECT_EQ(failure_text(Renderer::OpenGl, {kind, "x"}), hint);
        EXPECT_EQ(failure_text(Renderer::Gpu, {kind, "no EGL"}), "Kavelon: no EGL");
    }
    // These failures are not about the OpenGL context, so their own text is kept even under
    // opengl.
    for (auto kind : {ShellErrorKind::AppCreation, ShellErrorKind::Windowing, ShellErrorKind::EventLoop}) {
        EXPECT_EQ(failure_text(Renderer::OpenGl, {kind, "no display"}), "Kavelon: no display");
    }
}

}  // namespace
