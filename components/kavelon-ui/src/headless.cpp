#include "kavelon_ui/headless.hpp"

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
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display_size;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
}

HeadlessUi::~HeadlessUi() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

void HeadlessUi::set_mouse(ImVec2 pos, bool left_down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = left_down;
}

void HeadlessUi::begin_frame() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    const double dt = last_frame_time_ < 0.0 ? 1.0 / 60.0 : time_ - last_frame_time_;
    io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 60.0f;
    last_frame_time_ = time_;
    ImGui::NewFrame();
}

void HeadlessUi::end_frame() {
    ImGui::Render();
    input_.clear();
}

void HeadlessUi::open_url(std::string_view url, bool new_tab) { opened_.push_back({std::string(url), new_tab}); }

}  // namespace kavelon_ui
