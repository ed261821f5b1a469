#pragma once
// The "Yandex Disk" sign-in window: the sign-in panel and, once signed in,
// the ways to open a Disk source.

#include "kavelon_app/sign_in/login_screen.hpp"
#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

// What the window's own buttons asked for in one frame.
struct LoginWindowAnswers {
    std::optional<LoginAction> action;
    bool photo_stream = false;
    bool disk_folder = false;
    bool public_link = false;
    bool close = false;
};

class LoginWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_login_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    LoginWindowAnswers answers_;
};

}  // namespace kavelon_app
