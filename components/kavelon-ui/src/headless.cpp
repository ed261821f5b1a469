/*
 * Drives an ImGui context that has no window or renderer behind it and records what the interface
 * asks for, such as repaints and opened links. The setters, press and scroll fill input_ between
 * frames; begin_frame copies it into ImGuiIO and starts the frame, and end_frame renders and then
 * clears the input. Input must therefore be set before the begin_frame that should see it. The
 * repaint recorder locks a mutex in its methods, so requests may come from other threads.
 */
#include "kavelon_ui/headless.hpp"

#include <cfloat>

namespace kavelon_ui {

void RecordingRepainter::request_repaint() {
    std::lock_guard lock(mutex_);
    ++repaints_;
}

void RecordingRepainter::request_repaint_after(std::chrono::duration<double> delay) {
    std::lock_guard lock(mutex_);
    delays_.push_back(delay.count());
}

int RecordingRepainter::repaints() const {
    std::lock_guard lock(mutex_);
    return repaints_;
}

std::vector<double> RecordingRepainter::delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
}

HeadlessUi::HeadlessUi(ImVec2 display_size)
    : recorder_(std::make_shared<RecordingRepainter>()), repainter_(recorder_) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    // CreateContext leaves a context that is already current in place, so without this switch
    // GetIO would change the settings of somebody else's context.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display_size;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // NewFrame needs a built font atlas. The pixels are not uploaded anywhere; the non-zero id
    // only marks the texture as present.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
}

HeadlessUi::~HeadlessUi() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

void HeadlessUi::set_mouse(ImVec2 pos, bool left_down) {
    set_pointer(pos);
    input_.buttons_down[0] = left_down;
}

void HeadlessUi::set_pointer(std::optional<ImVec2> pos) {
    if (pos) input_.pointer = Point{pos->x, pos->y};
    else input_.pointer.reset();
}

void HeadlessUi::press(Key key, bool repeat) { input_.key_presses.push_back({key, input_.held, repeat}); }

void HeadlessUi::scroll(Point points) {
    input_.wheel.push_back({ScrollUnit::Point, points, input_.held});
    input_.smooth_scroll.x += points.x;
    input_.smooth_scroll.y += points.y;
    input_.scrolling = true;
}

// What the shell's toolkit backend would have passed on for this frame.
void HeadlessUi::feed_toolkit() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = input_.pointer ? ImVec2(input_.pointer->x, input_.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (std::size_t i = 0; i < input_.buttons_down.size(); ++i) io.MouseDown[i] = input_.buttons_down[i];
    io.KeyCtrl = input_.held.ctrl;
    io.KeyShift = input_.held.shift;
    io.KeyAlt = input_.held.alt;
    for (const WheelEvent& e : input_.wheel) {
        // ImGui counts the wheel in lines, so POINTS_PER_LINE points make 1.0, and a unit that is
        // neither line nor point counts as ten lines.
        const float scale = e.unit == ScrollUnit::Line ? 1.0f : e.unit == ScrollUnit::Point ? 1.0f / POINTS_PER_LINE : 10.0f;
        io.MouseWheel += e.delta.y * scale;
        io.MouseWheelH += e.delta.x * scale;
    }
}

void HeadlessUi::begin_frame() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // The first frame has no predecessor and gets 1/60 s, as does a clock that stood still or ran
    // back, because ImGui wants a positive step.
    const double dt = last_frame_time_ < 0.0 ? 1.0 / 60.0 : time_ - last_frame_time_;
    io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 60.0f;
    last_frame_time_ = time_;
    feed_toolkit();
    ImGui::NewFrame();
    // WantTextInput is worked out by NewFrame, so it can't be read any earlier.
    input_.text_field_active = input_.text_field_active || io.WantTextInput;
}

void HeadlessUi::end_frame() {
    ImGui::Render();
    input_.clear();
}

bool HeadlessUi::begin_premultiplied(ImDrawList& list) {
    list.AddCallback(&HeadlessUi::premultiplied_marker, nullptr);
    return true;
}

void HeadlessUi::premultiplied_marker(const ImDrawList*, const ImDrawCmd*) {}

void HeadlessUi::open_url(std::string_view url, bool new_tab) { opened_.push_back({std::string(url), new_tab}); }

}  // namespace kavelon_ui
