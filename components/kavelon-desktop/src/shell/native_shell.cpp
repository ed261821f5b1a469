/*
 * Runs an ImGui application in one GLFW window and owns everything that takes: the GL context, the
 * ImGui backends, the input record and the saved geometry. A run loads the stored state, tries the
 * context variants in turn, starts the painter, creates the app and then loops until a close is
 * asked for. GLFW callbacks collect events into the input record and grant extra frames; each pass
 * of the loop waits or polls, then draws one frame from that record and clears it. Other threads
 * reach the loop only through the repainter, whose mutex guards its request state. Teardown undoes
 * the setup in reverse and also handles a start that failed halfway.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <tuple>

#include "kavelon_base/log.hpp"
#include "kavelon_desktop/clipboard_image.hpp"
#include "kavelon_desktop/platform.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_ui/frame_settle.hpp"
#include "kavelon_ui/placement.hpp"
#include "kavelon_ui/scroll_smoother.hpp"
#include "shell/fonts.hpp"
#include "shell/gl.hpp"
#include "shell/gl_textures.hpp"
#include "shell/key_map.hpp"
#include "shell/window_state.hpp"
#include "shell/x11_window.hpp"

namespace kavelon_desktop {

namespace {

constexpr const char* LOG_TARGET = "kavelon::shell";
constexpr float FONT_SIZE = 16.0f;

// GLFW reports errors through one callback; the last text explains the
// failure of the call that just returned.
std::mutex g_error_mutex;
// Guarded by g_error_mutex, because GLFW calls the error callback on the thread where the error
// occurred, which need not be the one running the loop.
std::string g_last_error;

// Only the newest error is kept: a second one before take_glfw_error replaces the first.
void on_glfw_error(int code, const char* description) {
    std::lock_guard lock(g_error_mutex);
    g_last_error = fmt::format("{} (GLFW 0x{:x})", description ? description : "", code);
}

// Reading clears the text, so an error explains one failure and is not reported again for a later
// one that left no text.
std::string take_glfw_error() {
    std::lock_guard lock(g_error_mutex);
    std::string text = g_last_error.empty() ? "unknown error" : g_last_error;
    g_last_error.clear();
    return text;
}

// Repaints asked for from any thread. Posting wakes the event loop; after
// the loop has ended nothing is posted any more.
class ShellRepainter final : public kavelon_ui::Repainter {
public:
    using Clock = std::chrono::steady_clock;

    // The event is posted with the lock held. Once shut_down has returned, no thread can still be
    // inside glfwPostEmptyEvent, so tear_down may go on to glfwTerminate.
    void request_repaint() override {
        std::lock_guard lock(mutex_);
        pending_ = true;
        if (alive_) glfwPostEmptyEvent();
    }

    // Keeps one deadline, the earliest asked for: with one 0.5 s away, a request for 2 s changes
    // nothing and one for 0.1 s replaces it. A negative delay counts as zero. The wake-up is
    // needed because the loop may be sleeping without a timeout or with a later one.
    void request_repaint_after(std::chrono::duration<double> delay) override {
        const auto when = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::max(delay, std::chrono::duration<double>::zero()));
        std::lock_guard lock(mutex_);
        if (!deadline_ || when < *deadline_) deadline_ = when;
        if (alive_) glfwPostEmptyEvent();
    }

    // Whether a frame is due now; clears what it answered for.
    bool take_due() {
        std::lock_guard lock(mutex_);
        bool due = pending_;
        pending_ = false;
        // A deadline still ahead stays stored, so an immediate repaint does not cancel a delayed
        // one.
        if (deadline_ && Clock::now() >= *deadline_) {
            deadline_.reset();
            due = true;
        }
        return due;
    }

    std::optional<Clock::time_point> deadline() const {
        std::lock_guard lock(mutex_);
        return deadline_;
    }

    // Must come before glfwTerminate. The app may still hold the shared handle afterwards; its
    // requests are then only recorded.
    void shut_down() {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }

private:
    mutable std::mutex mutex_;
    // Starts true, so the first frame is due without anyone asking.
    bool pending_ = true;
    bool alive_ = true;
    std::optional<Clock::time_point> deadline_;
};

// One context variant to try. The core flag adds the core profile hint, and glsl is the version
// line handed to the ImGui painter, which has to suit the context that was created.
struct Attempt {
    const char* name;
    int api;
    int creation;
    int major;
    int minor;
    bool core;
    const char* glsl;
};

constexpr Attempt GL_CORE{"OpenGL 3.3 Core", GLFW_OPENGL_API, GLFW_NATIVE_CONTEXT_API, 3, 3, true, "#version 330 core"};
constexpr Attempt GL_ES{"OpenGL ES 3.0", GLFW_OPENGL_ES_API, GLFW_EGL_CONTEXT_API, 3, 0, false, "#version 300 es"};
// With core false no profile hint is set and GLFW's default of any profile stays; GLFW refuses a
// specific profile for versions below 3.2.
constexpr Attempt GL_COMPAT{"OpenGL (профиль совместимости)", GLFW_OPENGL_API, GLFW_NATIVE_CONTEXT_API, 3, 0, false,
                            "#version 130"};

class NativeShell final : public ShellContext {
public:
    explicit NativeShell(const NativeOptions& options) : options_(options) {}

    std::expected<void, ShellError> run(std::string_view app_name, const CreateApp& create);

    // The app's clock is ImGui's, which exists only between CreateContext and tear_down; outside
    // that span the time is 0.
    double input_time() const override { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }
    const std::shared_ptr<kavelon_ui::Repainter>& repainter() const override { return repainter_handle_; }
    const kavelon_ui::FrameInput& input() const override { return input_; }
    kavelon_ui::FrameInput& mutable_input() override { return input_; }
    void open_url(std::string_view url, bool /*new_tab*/) override { kavelon_desktop::open_url(url); }
    void copy_text(std::string text) override {
        if (window_) glfwSetClipboardString(window_, text.c_str());
    }
    void copy_image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) override {
        copy_image_to_clipboard(*gtk_dialogs(), width, height, std::move(rgba));
    }
    kavelon_ui::TextureManager& textures() override { return *textures_; }
    ImFont* monospace_font() const override { return fonts_.monospace(); }
    const RendererInfo& renderer_info() const override { return info_; }
    // Only sets a flag, so the current frame is still finished; the loop checks it before the next
    // one. close_requested does not report it, as that reads the window's own close flag.
    void request_close() override { close_by_app_ = true; }
    bool close_requested() const override { return window_ && glfwWindowShouldClose(window_); }
    std::pair<int, int> window_size() const override {
        int w = 0;
        int h = 0;
        if (window_) glfwGetWindowSize(window_, &w, &h);
        return {w, h};
    }
    GLFWwindow* native_window() const override { return window_; }
    std::optional<float> previous_frame_cpu_seconds() const override { return cpu_seconds_; }
    // False until the ImGui painter has started. The callback gets a pointer to gl_ and runs
    // later, while the draw data is rendered, so gl_ has to stay where it is until then; as a
    // member it does.
    bool begin_premultiplied(ImDrawList& list) override {
        if (!gl_backend_) return false;
        list.AddCallback(&NativeShell::premultiplied_blend, &gl_);
        return true;
    }

private:
    // Run by the renderer between draw commands; the toolkit's reset
    // callback restores its own blending.
    static void premultiplied_blend(const ImDrawList*, const ImDrawCmd* command) {
        const auto* gl = static_cast<const gl::Functions*>(command->UserCallbackData);
        // The source factor is GL_ONE because the colour already contains its alpha.
        // Half-transparent white, stored as 0.5 with alpha 0.5, gives 0.5 over black; multiplying
        // by alpha again would give 0.25.
        gl->BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    std::optional<const Attempt*> create_window(std::string_view app_name, ShellError& error);
    void read_renderer_info(const Attempt& attempt);
    void restore_geometry();
    void remember_geometry();
    void install_callbacks();
    void on_key(int key, int action, int mods);
    void on_scroll(double x, double y);
    void on_button(int button, int action, int mods);
    void begin_input();
    void end_input();
    void draw_frame(ShellApp& app);
    void save_state();
    void tear_down();

    static NativeShell* self(GLFWwindow* window) { return static_cast<NativeShell*>(glfwGetWindowUserPointer(window)); }

    // A reference, not a copy: the options must outlive the shell.
    const NativeOptions& options_;
    GLFWwindow* window_ = nullptr;
    std::shared_ptr<ShellRepainter> repainter_ = std::make_shared<ShellRepainter>();
    // The same object under its base type, since repainter() returns a reference to a shared_ptr
    // of that type. It is initialised from repainter_ and so must stay declared after it.
    std::shared_ptr<kavelon_ui::Repainter> repainter_handle_ = repainter_;
    kavelon_ui::FrameInput input_;
    kavelon_ui::ScrollSmoother scroll_;
    gl::Functions gl_;
    std::unique_ptr<GlTextureManager> textures_;
    FontSetup fonts_;
    RendererInfo info_;
    // ImGui's settings handler holds a pointer to this from register_window_state_handler until
    // the context is destroyed.
    WindowGeometry geometry_;
    std::optional<std::filesystem::path> state_file_;
    // These three flags record how far the start got, and tear_down shuts down only what they
    // name.
    bool imgui_ready_ = false;
    bool glfw_backend_ = false;
    bool gl_backend_ = false;
    bool close_by_app_ = false;
    // Frames still owed without waiting. An event sets it to 2: the loop lowers it to 1 and draws,
    // lowers it to 0 and draws again, and then may sleep.
    int extra_frames_ = 2;
    // Empty before the first frame has been measured and whenever the thread clock could not be
    // read.
    std::optional<float> cpu_seconds_;
};

// CPU time of the calling thread, so time spent blocked does not count. A negative result means
// the clock failed, and draw_frame then reports no value.
double thread_cpu_seconds() {
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return -1.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Tries the variants in order and returns the first that yields a window, leaving it in window_.
// On failure the error carries the text of the last attempt, while the earlier ones appear only in
// the debug log. The returned pointer refers to a namespace constant, so it stays valid.
std::optional<const Attempt*> NativeShell::create_window(std::string_view app_name, ShellError& error) {
    std::vector<const Attempt*> attempts;
    // The Gpu renderer has a single variant and no fallback to desktop OpenGL.
    if (options_.renderer == Renderer::Gpu) attempts = {&GL_ES};
    else attempts = {&GL_CORE, &GL_ES, &GL_COMPAT};

    const auto [width, height] = geometry_.size.value_or(std::pair{options_.width, options_.height});
    const std::string title = options_.title;
    const std::string name(app_name);
    for (const Attempt* a : attempts) {
        // Hints persist between glfwCreateWindow calls; without the reset, the core profile hint
        // of one attempt would carry over into the next.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CLIENT_API, a->api);
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, a->creation);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, a->major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, a->minor);
        if (a->core) glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        // Stays hidden until run has placed the window and created the app, so the move and resize
        // are not seen.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "kavelon");
        // A stored size can be below the current minimum: with a minimum width of 640, a stored
        // 300 opens as 640.
        window_ = glfwCreateWindow(std::max(width, options_.min_width), std::max(height, options_.min_height),
                                   title.c_str(), nullptr, nullptr);
        if (window_ != nullptr) {
            LOG_DEBUG(LOG_TARGET, "{}: контекст создан", a->name);
            return a;
        }
        const std::string why = take_glfw_error();
        LOG_DEBUG(LOG_TARGET, "{}: отказ: {}", a->name, why);
        error.message = fmt::format("{}: {}", a->name, why);
    }
    error.kind = options_.renderer == Renderer::Gpu ? ShellErrorKind::GpuLayer : ShellErrorKind::OpenGlContext;
    if (options_.renderer == Renderer::Gpu) error.message = "GPU layer: " + error.message;
    return std::nullopt;
}

// What follows the version number: "OpenGL ES 3.0 Mesa" gives "Mesa", and a bare "3.0" gives an
// empty string. The ES prefix goes first because its own spaces would otherwise be taken for the
// end of the number.
std::string version_detail(std::string_view version) {
    constexpr std::string_view es_prefix = "OpenGL ES ";
    if (version.starts_with(es_prefix)) version.remove_prefix(es_prefix.size());
    const auto space = version.find(' ');
    if (space == std::string_view::npos) return {};
    version.remove_prefix(space + 1);
    return std::string(version);
}

// Needs the context to be current and gl_ loaded. The numbers come from the context itself, which
// may be newer than the version the attempt asked for.
void NativeShell::read_renderer_info(const Attempt& attempt) {
    GLint major = 0;
    GLint minor = 0;
    gl_.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl_.GetIntegerv(GL_MINOR_VERSION, &minor);
    auto text = [&](GLenum what) {
        const auto* s = reinterpret_cast<const char*>(gl_.GetString(what));
        return std::string(s ? s : "");
    };
    const bool embedded = attempt.api == GLFW_OPENGL_ES_API;
    if (options_.renderer == Renderer::Gpu) {
        GpuRendererInfo gpu;
        gpu.api = fmt::format("OpenGL ES {}.{}", major, minor);
        gpu.adapter_name = text(GL_RENDERER);
        std::string lower = gpu.adapter_name;
        // Lower-cased so the search below ignores case. The lambda takes unsigned char because
        // tolower is undefined for negative values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // Judged by name alone: these are known software rasterisers. Anything else is "other",
        // which does not promise hardware.
        const bool software = lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos ||
                              lower.find("swrast") != std::string::npos || lower.find("swiftshader") != std::string::npos;
        gpu.adapter_type = software ? "CPU" : "other";
        // Stands when the EGL extension is absent or its query fails or finds nothing.
        gpu.adapter_count = 1;
        using QueryDevices = EGLBoolean (*)(EGLint, void**, EGLint*);
        if (auto query = reinterpret_cast<QueryDevices>(glfwGetProcAddress("eglQueryDevicesEXT"))) {
            EGLint count = 0;
            // With no array passed, the call only reports how many devices there are.
            if (query(0, nullptr, &count) && count > 0) gpu.adapter_count = static_cast<std::size_t>(count);
        }
        info_ = gpu;
    } else {
        info_ = OpenGlRendererInfo{major, minor, embedded, version_detail(text(GL_VERSION))};
    }
}

namespace {

// The work area of the monitor that holds `pos`; without one, or without a
// place, the primary monitor's.
std::optional<kavelon_ui::ScreenRect> work_area(const std::optional<std::pair<int, int>>& pos) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::optional<kavelon_ui::ScreenRect> primary;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetMonitorWorkarea(monitors[i], &x, &y, &w, &h);
        const kavelon_ui::ScreenRect area{ImVec2(static_cast<float>(x), static_cast<float>(y)),
                                          ImVec2(static_cast<float>(x + w), static_cast<float>(y + h))};
        // Right and bottom edges are exclusive, so neighbouring monitors do not both claim a
        // place: an area from 0 with width 1920 holds x = 1919 but not 1920.
        if (pos && pos->first >= x && pos->first < x + w && pos->second >= y && pos->second < y + h)
            return area;
        // Remembered while the search goes on. With no monitors at all the result is empty, and
        // restore_geometry then leaves size and place alone.
        if (monitors[i] == glfwGetPrimaryMonitor()) primary = area;
    }
    return primary;
}

}  // namespace

// The stored size and place, fitted onto the current screen: a size stored
// on a larger one would run past this one, a place on a monitor that is gone
// comes onto the primary one.
void NativeShell::restore_geometry() {
    if (const auto area = work_area(geometry_.pos)) {
        int w = 0, h = 0, x = 0, y = 0;
        glfwGetWindowSize(window_, &w, &h);
        glfwGetWindowPos(window_, &x, &y);
        // Without a stored place the window's current one serves for the fitting only; the window
        // is not moved below.
        if (geometry_.pos) std::tie(x, y) = *geometry_.pos;
        const auto f = [](int v) { return static_cast<float>(v); };
        const kavelon_ui::ScreenRect fitted =
            kavelon_ui::fitted_inside({ImVec2(f(x), f(y)), ImVec2(f(x + w), f(y + h))}, *area);
        const int fitted_w = static_cast<int>(fitted.max.x - fitted.min.x);
        const int fitted_h = static_cast<int>(fitted.max.y - fitted.min.y);
        if (fitted_w != w || fitted_h != h) glfwSetWindowSize(window_, fitted_w, fitted_h);
        if (geometry_.pos)
            glfwSetWindowPos(window_, static_cast<int>(fitted.min.x), static_cast<int>(fitted.min.y));
    }
    // Last, so that the fitted size is set before the window is maximised.
    if (geometry_.maximized) glfwMaximizeWindow(window_);
}

// Refreshes geometry_ from the live window just before it is written. While maximised only the
// flag changes, so the earlier size and place survive.
void NativeShell::remember_geometry() {
    if (!window_) return;
    geometry_.maximized = glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) == GLFW_TRUE;
    if (geometry_.maximized) return;  // keep the size to restore to
    int w = 0, h = 0, x = 0, y = 0;
    glfwGetWindowSize(window_, &w, &h);
    glfwGetWindowPos(window_, &x, &y);
    if (w > 0 && h > 0) geometry_.size = {w, h};
    geometry_.pos = {x, y};
}

// Asks for the key state because GLFW's scroll callback carries no modifiers. Either side's key
// counts, and Ctrl fills two fields as it is also the command modifier.
kavelon_ui::Modifiers held_modifiers(GLFWwindow* w) {
    auto down = [w](int a, int b) { return glfwGetKey(w, a) == GLFW_PRESS || glfwGetKey(w, b) == GLFW_PRESS; };
    const bool ctrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
    return {ctrl, down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT), down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT), ctrl};
}

// Further buttons give none, and on_button then records nothing for them.
std::optional<kavelon_ui::PointerButton> pointer_button(int button) {
    switch (button) {
        case GLFW_MOUSE_BUTTON_LEFT: return kavelon_ui::PointerButton::Primary;
        case GLFW_MOUSE_BUTTON_RIGHT: return kavelon_ui::PointerButton::Secondary;
        case GLFW_MOUSE_BUTTON_MIDDLE: return kavelon_ui::PointerButton::Middle;
        default: return std::nullopt;
    }
}

// Releases and bare modifier keys record no press but still bring frames, so the set of held keys
// is shown up to date.
void NativeShell::on_key(int key, int action, int mods) {
    extra_frames_ = 2;
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    const auto mapped = key_from_glfw(key);
    if (!mapped) return;
    const kavelon_ui::Modifiers m = modifiers_from_glfw(mods);
    input_.key_presses.push_back({*mapped, m, action == GLFW_REPEAT});
    // A text field takes a paste itself; elsewhere it becomes a paste event.
    const bool super = (mods & GLFW_MOD_SUPER) != 0;
    // Ctrl+V, with or without Shift, or Shift+Insert without Ctrl. A held chord repeats, and each
    // repeat pastes again.
    const bool paste = (key == GLFW_KEY_V && m.ctrl && !m.alt && !super) ||
                       (key == GLFW_KEY_INSERT && m.shift && !m.ctrl && !m.alt && !super);
    if (paste && !ImGui::GetIO().WantTextInput) {
        // GLFW returns null when the clipboard holds no text; neither that nor an empty text
        // becomes a paste.
        if (const char* text = glfwGetClipboardString(window_); text != nullptr && *text != '\0') {
            input_.pastes.emplace_back(text);
        }
    }
}

// Each wheel step is kept twice: raw, in lines, and converted to points for the smoother, which
// hands it out over the following frames. A step of y = 1 is recorded as 1 line and added as
// POINTS_PER_LINE points. The time must come from the clock begin_input reads, glfwGetTime.
void NativeShell::on_scroll(double x, double y) {
    extra_frames_ = 2;
    const kavelon_ui::Point lines{static_cast<float>(x), static_cast<float>(y)};
    input_.wheel.push_back({kavelon_ui::ScrollUnit::Line, lines, held_modifiers(window_)});
    scroll_.add({lines.x * kavelon_ui::POINTS_PER_LINE, lines.y * kavelon_ui::POINTS_PER_LINE}, glfwGetTime());
}

void NativeShell::on_button(int button, int action, int mods) {
    extra_frames_ = 2;
    const auto which = pointer_button(button);
    if (!which) return;
    const bool down = action == GLFW_PRESS;
    input_.buttons_down[static_cast<std::size_t>(*which)] = down;
    double x = 0, y = 0;
    // The button callback carries no position, so the cursor is asked for at the moment of the
    // event.
    glfwGetCursorPos(window_, &x, &y);
    input_.buttons.push_back(
        {*which, down, {static_cast<float>(x), static_cast<float>(y)}, modifiers_from_glfw(mods)});
}

void NativeShell::install_callbacks() {
    // Must be set before events arrive, as each callback finds its shell through this pointer.
    glfwSetWindowUserPointer(window_, this);
    // Installed before the ImGui backend, which chains to them.
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int mods) {
        self(w)->on_key(key, action, mods);
    });
    auto wake = [](GLFWwindow* w) { self(w)->extra_frames_ = 2; };
    // Only grants frames; the character itself reaches ImGui through the backend's own callback.
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int) { self(w)->extra_frames_ = 2; });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double, double) { self(w)->extra_frames_ = 2; });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int mods) {
        self(w)->on_button(button, action, mods);
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double x, double y) { self(w)->on_scroll(x, y); });
    glfwSetWindowRefreshCallback(window_, wake);
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { self(w)->extra_frames_ = 2; });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int) { self(w)->extra_frames_ = 2; });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int) { self(w)->extra_frames_ = 2; });
}

// The held state and the wheel's share are read when the frame starts.
void NativeShell::begin_input() {
    const double now = glfwGetTime();
    input_.held = held_modifiers(window_);
    input_.smooth_scroll = scroll_.take(now);
    input_.scrolling = scroll_.in_progress(now);
    input_.text_field_active = ImGui::GetIO().WantTextInput;
    // A held button keeps the pointer while a drag leaves the window.
    const bool dragging = std::ranges::find(input_.buttons_down, true) != input_.buttons_down.end();
    // Without hover or a held button the pointer is absent rather than left at its last place.
    if (glfwGetWindowAttrib(window_, GLFW_HOVERED) == GLFW_TRUE || dragging) {
        double x = 0, y = 0;
        glfwGetCursorPos(window_, &x, &y);
        input_.pointer = kavelon_ui::Point{static_cast<float>(x), static_cast<float>(y)};
    } else {
        input_.pointer.reset();
    }
}

// While the wheel's movement is handed out, frames keep coming; one more
// comes when it turns idle, so the flag is seen clear.
void NativeShell::end_input() {
    // The app has seen these events, so what the next poll or wait delivers starts a fresh record.
    input_.clear();
    const double now = glfwGetTime();
    // Movement left over needs a frame at once; max keeps a larger count that an event has already
    // granted. With nothing left but the idle time still running, a timed repaint lets the loop
    // sleep until then.
    if (scroll_.pending()) extra_frames_ = std::max(extra_frames_, 1);
    else if (scroll_.in_progress(now))
        repainter_->request_repaint_after(std::chrono::duration<double>(scroll_.seconds_until_idle(now)));
}

// Draws one whole frame. begin_input follows NewFrame because ImGui updates WantTextInput there,
// and it precedes the app, which reads the record.
void NativeShell::draw_frame(ShellApp& app) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    begin_input();
    // Measures the app's frame and ImGui's building of draw data, not the GL calls or the buffer
    // swap. The app can read the result from the next frame on.
    const double cpu_start = thread_cpu_seconds();
    app.frame(*this);
    ImGui::Render();
    const double cpu_end = thread_cpu_seconds();
    if (cpu_start >= 0.0 && cpu_end >= cpu_start) cpu_seconds_ = static_cast<float>(cpu_end - cpu_start);
    else cpu_seconds_.reset();
    int fb_w = 0, fb_h = 0;
    // The viewport is in pixels, which on a scaled display can differ from the window size in
    // screen coordinates.
    glfwGetFramebufferSize(window_, &fb_w, &fb_h);
    gl_.Viewport(0, 0, fb_w, fb_h);
    // Where no window is drawn the theme's window colour shows.
    const ImVec4 ground = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    gl_.ClearColor(ground.x, ground.y, ground.z, 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // With a swap interval of 1 this can block until the display refreshes, which paces runs of
    // frames drawn without waiting.
    glfwSwapBuffers(window_);
    end_input();
}

void NativeShell::save_state() {
    if (!state_file_ || !imgui_ready_) return;
    remember_geometry();
    save_window_state(*state_file_);
    // With no IniFilename ImGui leaves clearing this flag to the caller; left set, the loop would
    // save after every frame.
    ImGui::GetIO().WantSaveIniSettings = false;
}

// Works from any point of the start once GLFW is initialised. The order matters: repaint posts
// stop first, the painter and backend go while the ImGui context and window still exist, and GLFW
// ends last.
void NativeShell::tear_down() {
    repainter_->shut_down();
    if (window_) gtk_dialogs()->set_parent_window(0);
    if (gl_backend_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
    if (imgui_ready_) ImGui::DestroyContext();
    imgui_ready_ = glfw_backend_ = gl_backend_ = false;
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
}

// None when the variable is unset or not an absolute path, and then no state is loaded or saved.
// With /cfg the file lies in /cfg/kavelon. A directory that cannot be created is not reported
// here; the later save fails and is logged.
std::optional<std::filesystem::path> default_state_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config == nullptr || *config != '/') return std::nullopt;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(config) / "kavelon";
    std::filesystem::create_directories(dir, ec);
    return dir / WINDOW_STATE_FILE;
}

// Mesa's GLX and EGL libraries and its software driver hold state until the
// process ends; unloaded at glfwTerminate, the leak checker of a sanitizer
// build reports that state. Kept loaded there, it stays reachable.
void keep_gl_driver_loaded_under_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    // RTLD_NODELETE keeps a library loaded after its last close. One that is not installed is
    // skipped, since the result is ignored.
    for (const char* library : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
#endif
}

std::expected<void, ShellError> NativeShell::run(std::string_view app_name, const CreateApp& create) {
    keep_gl_driver_loaded_under_sanitizer();
    // Set before glfwInit so that its failure has a text as well.
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) {
        glfwSetErrorCallback(nullptr);
        return std::unexpected(ShellError{ShellErrorKind::Windowing, take_glfw_error()});
    }
    if (options_.persist_window) state_file_ = options_.persistence_path ? options_.persistence_path : default_state_file();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui_ready_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // saved atomically by the shell instead
    io.LogFilename = nullptr;
    // Before loading, because ImGui ignores sections with no registered handler; and loading comes
    // before create_window, which takes its size from geometry_.
    register_window_state_handler(&geometry_);
    if (state_file_) load_window_state(*state_file_);

    ShellError error{ShellErrorKind::OpenGlContext, {}};
    const auto attempt = create_window(app_name, error);
    if (!attempt) {
        tear_down();
        return std::unexpected(error);
    }
    // Loading the GL functions, reading the renderer's details and starting the painter all need a
    // current context.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    // The file choosers open over this window and stay above it.
    gtk_dialogs()->set_parent_window(x11_window_of(window_));
    glfwSetWindowSizeLimits(window_, options_.min_width, options_.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (options_.icon && options_.icon->width > 0) {
        // GLFWimage has no const pixel pointer; GLFW only reads the pixels, and copies them before
        // returning.
        GLFWimage image{options_.icon->width, options_.icon->height, const_cast<unsigned char*>(options_.icon->rgba.data())};
        glfwSetWindowIcon(window_, 1, &image);
    }
    if (!gl_.load()) {
        tear_down();
        return std::unexpected(ShellError{
            options_.renderer == Renderer::Gpu ? ShellErrorKind::GpuLayer : ShellErrorKind::OpenGlPainter,
            "GL entry points missing"});
    }
    read_renderer_info(**attempt);
    textures_ = std::make_unique<GlTextureManager>(gl_);

    install_callbacks();
    glfw_backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
    // The painter is tried only after the window backend started, so gl_backend_ stands for both.
    gl_backend_ = glfw_backend_ && ImGui_ImplOpenGL3_Init((*attempt)->glsl);
    if (!gl_backend_) {
        tear_down();
        return std::unexpected(ShellError{
            options_.renderer == Renderer::Gpu ? ShellErrorKind::GpuLayer : ShellErrorKind::OpenGlPainter,
            "the ImGui OpenGL painter did not start"});
    }
    // Before the app is created, since it receives this shell and may ask for the monospace font
    // at once.
    fonts_.load(io, FONT_SIZE);

    std::unique_ptr<ShellApp> app;
    try {
        app = create(*this);
    } catch (const std::exception& e) {
        tear_down();
        return std::unexpected(ShellError{ShellErrorKind::AppCreation, e.what()});
    }
    if (!app) {
        tear_down();
        return std::unexpected(ShellError{ShellErrorKind::AppCreation, "the application was not created"});
    }

    restore_geometry();
    glfwShowWindow(window_);

    // A window that appeared, or whose contents changed, stands still only
    // some frames later; those are drawn at once, whatever input comes.
    kavelon_ui::FrameSettle settle;
    bool settling = false;
    while (!glfwWindowShouldClose(window_) && !close_by_app_) {
        // take_due stands first in the condition so that it runs even when extra frames are owed;
        // otherwise an answered request would stay pending and cost another frame.
        bool asked = repainter_->take_due() || extra_frames_ > 0;
        if (!asked && !settling) {
            if (const auto deadline = repainter_->deadline()) {
                const double wait = std::chrono::duration<double>(*deadline - ShellRepainter::Clock::now()).count();
                // The deadline can pass between take_due and this line, and GLFW does not accept a
                // negative timeout.
                glfwWaitEventsTimeout(std::max(wait, 0.0));
            } else {
                // Nothing is scheduled, so the thread sleeps until an event arrives or a repaint
                // request posts one.
                glfwWaitEvents();
            }
        } else {
            // A frame is already wanted, so events are taken in without blocking.
            glfwPollEvents();
        }
        // Asked again because requests may have come in during the wait.
        asked = repainter_->take_due() || asked || extra_frames_ > 0;
        // Lowered before drawing, so a frame that end_input grants during the draw is not used up
        // by this one.
        if (extra_frames_ > 0) --extra_frames_;
        // Drawn after every wake-up, even when no request or callback caused it.
        draw_frame(*app);
        // Only a frame nothing but the settling asked for continues its run.
        settling = settle.after_frame(settling && !asked);
        if (io.WantSaveIniSettings) save_state();
    }

    // The app goes first, while the window, the GL context and the shell it was given still exist.
    app.reset();
    // Needs the live window and the ImGui context, so it must come before tear_down.
    save_state();
    tear_down();
    glfwSetErrorCallback(nullptr);
    return {};
}

}  // namespace

// Blocks until the window closes or the start fails. GLFW requires its window and event calls on
// the main thread, so this must be called there.
std::expected<void, ShellError> run_native(std::string_view app_name, const NativeOptions& options,
                                           const CreateApp& create) {
    NativeShell shell(options);
    return shell.run(app_name, create);
}

}  // namespace kavelon_desktop
