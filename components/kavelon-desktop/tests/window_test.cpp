#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <imgui.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>

namespace {

using kavelon_desktop::Renderer;

struct Seen {
    std::string title;
    int width = 0;
    int height = 0;
    int x11_width = 0;
    int x11_height = 0;
    int frames = 0;
    bool imgui_drew = false;
    kavelon_desktop::RendererInfo info;
    bool texture_made = false;
};

// The title as the window manager reads it (_NET_WM_NAME, UTF-8).
std::string x11_title(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const Window w = glfwGetX11Window(window);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

class ProbeApp final : public kavelon_desktop::ShellApp {
public:
    explicit ProbeApp(Seen& seen) : seen_(seen) {}
    void frame(kavelon_desktop::ShellContext& ctx) override {
        ImGui::Begin("probe");
        ImGui::TextUnformatted("Проверка «окна» — ➡");
        ImGui::End();
        seen_.imgui_drew = ImGui::GetFrameCount() > 0;
        if (++seen_.frames == 5) {
            seen_.title = x11_title(ctx.native_window());
            std::tie(seen_.width, seen_.height) = ctx.window_size();
            XWindowAttributes attrs;
            XGetWindowAttributes(glfwGetX11Display(), glfwGetX11Window(ctx.native_window()), &attrs);
            seen_.x11_width = attrs.width;
            seen_.x11_height = attrs.height;
            seen_.info = ctx.renderer_info();
            const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
            if (auto t = ctx.textures().create(4, 4, pixels, kavelon_ui::TextureFilter::Linear)) {
                seen_.texture_made = ctx.textures().update(*t, pixels);
                ctx.textures().destroy(*t);
            }
            ctx.request_close();
        } else {
            // Keep frames coming without input.
            ctx.repainter()->request_repaint();
        }
    }

private:
    Seen& seen_;
};

class WindowTest : public ::testing::TestWithParam<Renderer> {
protected:
    void SetUp() override {
        if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<kavelon_test::Xvfb>();
        ASSERT_TRUE(xvfb_->display()) << "Xvfb did not start";
        ::setenv("DISPLAY", xvfb_->display()->c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { xvfb_.reset(); }

    std::expected<void, kavelon_desktop::ShellError> run(const kavelon_desktop::NativeOptions& options, Seen& seen) {
        return kavelon_desktop::run_native("Kavelon", options, [&](kavelon_desktop::ShellContext&) {
            return std::make_unique<ProbeApp>(seen);
        });
    }

    std::unique_ptr<kavelon_test::Xvfb> xvfb_;
};

TEST_P(WindowTest, OpensWithTitleAndSizeAndClosesByItself) {
    kavelon_base::TempDir data;
    const auto options = kavelon_desktop::native_options(GetParam(), data.path());
    Seen seen;
    const auto result = run(options, seen);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(seen.frames, 5);
    EXPECT_TRUE(seen.imgui_drew);
    EXPECT_EQ(seen.title, "Kavelon 1.507.0");
    EXPECT_EQ(seen.width, 1280);
    EXPECT_EQ(seen.height, 800);
    EXPECT_EQ(seen.x11_width, 1280);
    EXPECT_EQ(seen.x11_height, 800);
    EXPECT_TRUE(seen.texture_made);
    if (GetParam() == Renderer::Gpu) {
        const auto* gpu = std::get_if<kavelon_desktop::GpuRendererInfo>(&seen.info);
        ASSERT_NE(gpu, nullptr);
        EXPECT_TRUE(gpu->api.starts_with("OpenGL ES 3.")) << gpu->api;
        EXPECT_FALSE(gpu->adapter_name.empty());
        EXPECT_GE(gpu->adapter_count, 1u);
    } else {
        const auto* gl = std::get_if<kavelon_desktop::OpenGlRendererInfo>(&seen.info);
        ASSERT_NE(gl, nullptr);
        EXPECT_GE(gl->major * 10 + gl->minor, 33);
        EXPECT_FALSE(gl->embedded);
    }

    // The window state was written on close: ImGui's settings and geometry.
    std::ifstream in(data / "window-state.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Window][probe]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[Kavelon][Window]\nSize=1280,800\n"), std::string::npos) << text.str();
}

TEST_P(WindowTest, ReopensAtTheStoredSizeButNotBelowTheMinimum) {
    kavelon_base::TempDir data;
    {
        std::ofstream(data / "window-state.ini") << "[Kavelon][Window]\nSize=1000,700\nMaximized=0\n";
    }
    Seen seen;
    ASSERT_TRUE(run(kavelon_desktop::native_options(GetParam(), data.path()), seen));
    EXPECT_EQ(seen.width, 1000);
    EXPECT_EQ(seen.height, 700);

    {
        std::ofstream(data / "window-state.ini") << "[Kavelon][Window]\nSize=300,200\n";
    }
    Seen small;
    ASSERT_TRUE(run(kavelon_desktop::native_options(GetParam(), data.path()), small));
    EXPECT_EQ(small.width, 800);
    EXPECT_EQ(small.height, 600);
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowTest, ::testing::Values(Renderer::OpenGl, Renderer::Gpu),
                         [](const auto& info) { return info.param == Renderer::Gpu ? "gpu" : "opengl"; });

TEST(WindowWithoutDisplay, FailsAsWindowingError) {
    ::setenv("DISPLAY", ":65000", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<ProbeApp>(seen); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, kavelon_desktop::ShellErrorKind::Windowing);
    EXPECT_EQ(seen.frames, 0);
}

}  // namespace
