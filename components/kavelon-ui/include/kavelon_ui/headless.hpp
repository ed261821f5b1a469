#pragma once
// A Dear ImGui context without a window or renderer, so widget code can be
// driven frame by frame in tests. The input time is set by the test; repaint
// requests, opened addresses and copied texts are recorded. The input
// record is scripted by the test and handed to the toolkit at each frame
// start as the shell's backend would: pointer, buttons, held modifiers and
// wheel notches.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "kavelon_ui/frame_settle.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

class RecordingRepainter final : public Repainter {
public:
    void request_repaint() override;
    void request_repaint_after(std::chrono::duration<double> delay) override;

    int repaints() const;
    std::vector<double> delays() const;  // seconds, in request order

private:
    mutable std::mutex mutex_;
    int repaints_ = 0;
    std::vector<double> delays_;
};

class HeadlessUi final : public UiContext {
public:
    explicit HeadlessUi(ImVec2 display_size = ImVec2(1280.0f, 800.0f));
    ~HeadlessUi() override;
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    void set_time(double seconds) { time_ = seconds; }
    void set_close_requested(bool requested) { close_requested_ = requested; }
    void set_previous_frame_cpu_seconds(std::optional<float> seconds) { cpu_seconds_ = seconds; }
    // How often the code asked to close the window.
    int close_requests() const { return close_requests_; }
    // Pointer and primary button, kept until changed.
    void set_mouse(ImVec2 pos, bool left_down);
    void set_pointer(std::optional<ImVec2> pos);

    // Script for the next frame. A press carries the modifiers held now.
    void hold(Modifiers mods) { input_.held = mods; }
    void press(Key key, bool repeat = false);
    // Wheel movement in points: one event, all of it as this frame's smooth
    // share, and the movement marked in progress.
    void scroll(Point points);
    void paste(std::string text) { input_.pastes.push_back(std::move(text)); }

    // NewFrame / Render around the caller's drawing. The input record is
    // emptied after each frame, as the shell does.
    void begin_frame();
    void end_frame();
    // begin_frame, draw(), end_frame.
    template <class F>
    void frame(F&& draw) {
        begin_frame();
        draw();
        end_frame();
    }
    // As the shell draws while no input comes: a frame for an event, then
    // those the toolkit asks for to show it. How many it asked for.
    template <class F>
    int event_frames(F&& draw) {
        frame(draw);
        int asked = 0;
        for (bool more = settle_.after_frame(false); more; more = settle_.after_frame(true)) {
            ++asked;
            frame(draw);
        }
        return asked;
    }

    FrameInput& mutable_input() override { return input_; }
    RecordingRepainter& recording_repainter() { return *recorder_; }
    NullTextureManager& null_textures() { return textures_; }

    struct OpenedUrl {
        std::string url;
        bool new_tab;
    };
    const std::vector<OpenedUrl>& opened_urls() const { return opened_; }
    const std::vector<std::string>& copied_texts() const { return copied_; }
    struct CopiedImage {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> rgba;
    };
    const std::vector<CopiedImage>& copied_images() const { return copied_images_; }

    double input_time() const override { return time_; }
    const std::shared_ptr<Repainter>& repainter() const override { return repainter_; }
    const FrameInput& input() const override { return input_; }
    void open_url(std::string_view url, bool new_tab) override;
    void copy_text(std::string text) override { copied_.push_back(std::move(text)); }
    void copy_image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) override {
        copied_images_.push_back({width, height, std::move(rgba)});
    }
    TextureManager& textures() override { return textures_; }
    bool close_requested() const override { return close_requested_; }
    void request_close() override { ++close_requests_; }
    std::optional<float> previous_frame_cpu_seconds() const override { return cpu_seconds_; }
    // Marks the list with `premultiplied_marker`, so tests can find what
    // was drawn premultiplied; nothing is rendered.
    bool begin_premultiplied(ImDrawList& list) override;
    static void premultiplied_marker(const ImDrawList* list, const ImDrawCmd* command);

private:
    void feed_toolkit();

    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    double time_ = 0.0;
    double last_frame_time_ = -1.0;
    std::shared_ptr<RecordingRepainter> recorder_;
    std::shared_ptr<Repainter> repainter_;
    FrameInput input_;
    FrameSettle settle_;
    NullTextureManager textures_;
    std::vector<OpenedUrl> opened_;
    std::vector<std::string> copied_;
    std::vector<CopiedImage> copied_images_;
    bool close_requested_ = false;
    int close_requests_ = 0;
    std::optional<float> cpu_seconds_;
};

}  // namespace kavelon_ui
