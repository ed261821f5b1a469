#pragma once
// Short banners near the top of the window, above everything else, but
// below the bars whose buttons they would hide; they go away after 6
// seconds unless sticky. A banner may carry a folder to open
// (action) or a web address (payload, which wins).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_i18n/message.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

enum class ToastKind : std::uint8_t { Warning = 0, Success = 1, Error = 2, Hint = 3 };

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Every fill is dark, in both looks; the text on it is always light.
struct ToastColors {
    Rgb fill;
    Rgb outline;
};

ToastColors toast_colors(ToastKind kind);

inline constexpr double TOAST_LIFETIME_SECONDS = 6.0;
inline constexpr float TOAST_TOP = 56.0f;

// Opens a folder in the desktop file manager.
using FolderOpener = std::function<void(const std::string& folder)>;

class Toasts {
public:
    struct Entry {
        i18n::Message text;  // said anew each frame
        std::optional<std::string> action;
        std::optional<std::string> payload;
        double time = 0.0;
        bool sticky = false;
        ToastKind kind = ToastKind::Hint;
    };

    void push(UiContext& ctx, i18n::Message text, ToastKind kind, std::optional<std::string> action = std::nullopt,
              std::optional<std::string> payload = std::nullopt, bool sticky = false);
    void hint(UiContext& ctx, i18n::Message text);
    // Once per frame, after every window. An empty opener means none.
    // `bars_bottom`: the lowest screen edge of the bars drawn this frame;
    // the banners start TOAST_TOP points below the top, or below the bars
    // when they reach further down.
    void ui(UiContext& ctx, const FolderOpener& opener, float bars_bottom = 0.0f);

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace kavelon_ui
