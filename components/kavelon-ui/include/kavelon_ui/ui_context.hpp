#pragma once
// What UI code needs of the window around it: the input time, repaints, the
// frame's input record, the browser, the clipboard and textures. The desktop
// shell implements it over the native window; tests use the headless one.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "kavelon_base/repaint.hpp"
#include "kavelon_ui/input.hpp"
#include "kavelon_ui/texture_manager.hpp"

struct ImFont;

namespace kavelon_ui {

// Callable from any thread.
using kavelon_base::Repainter;

class UiContext {
public:
    virtual ~UiContext() = default;

    // Seconds since the toolkit started, as of this frame's input.
    virtual double input_time() const = 0;
    virtual const std::shared_ptr<Repainter>& repainter() const = 0;
    virtual const FrameInput& input() const = 0;
    // The same record, for code that consumes part of it (a wheel widget
    // takes the scroll so the panel around it does not move).
    virtual FrameInput& mutable_input() = 0;
    // Only http and https addresses are opened; others are ignored.
    virtual void open_url(std::string_view url, bool new_tab) = 0;
    virtual void copy_text(std::string text) = 0;
    // Puts an 8-bit RGBA image (rows top to bottom, width × height × 4
    // bytes) on the system clipboard; nothing where the window has none.
    virtual void copy_image(std::uint32_t /*width*/, std::uint32_t /*height*/,
                            std::vector<std::uint8_t> /*rgba*/) {}  // NOLINT(performance-unnecessary-value-param)
    virtual TextureManager& textures() = 0;
    // Monospace font of the atlas, or null for the default font.
    virtual ImFont* monospace_font() const { return nullptr; }
    // The user asked to close the window this frame (it closes after it).
    virtual bool close_requested() const { return false; }
    // Ends the event loop after the current frame.
    virtual void request_close() {}
    // Processor time the previous frame took, when the window measures it.
    virtual std::optional<float> previous_frame_cpu_seconds() const { return std::nullopt; }
    // What `list` draws from here to `end_premultiplied` blends its colours
    // as premultiplied: the source as it is, the destination scaled by one
    // minus the source alpha. False when the renderer cannot; the caller then
    // gives straight colours and does not call `end_premultiplied`.
    virtual bool begin_premultiplied(ImDrawList& list) {
        (void)list;
        return false;
    }
    // Back to the toolkit's own blending.
    virtual void end_premultiplied(ImDrawList& list) { list.AddCallback(ImDrawCallback_ResetRenderState, nullptr); }
};

}  // namespace kavelon_ui
