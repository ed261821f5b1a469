/*
 * Draws the sign-in panel afresh from the screen's state: signed_in, session, codes and
 * authorize_url decide which texts and buttons appear. Sign-in, cancel and sign-out are returned
 * as an action, and a page to open is left in pending_open for the caller to take. A typed code is
 * the exception: it is submitted straight from the panel.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>

#include "kavelon_app/sign_in/login_screen.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

constexpr float CONNECT_TEXT_SIZE = 20.0f;
const ImVec2 CONNECT_BUTTON{260.0f, 48.0f};
constexpr float CODE_FIELD_WIDTH = 160.0f;

void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

void busy_line(std::string_view label) {
    widgets::spinner();
    widgets::wrapped(label);
}

void error_line(const std::optional<i18n::Message>& error) {
    if (error) widgets::error_wrapped(error->str());
}

bool connect_button(bool enabled) {
    ImGui::BeginDisabled(!enabled);
    // The scale is relative, so it is worked out from the present font size: at 16 it is 20 / 16 =
    // 1.25. It stays on the window until set back, hence the 1.0 after the button.
    ImGui::SetWindowFontScale(CONNECT_TEXT_SIZE / ImGui::GetFontSize());
    const bool clicked = ImGui::Button(text(keys::connect_yandex_disk).c_str(), CONNECT_BUTTON);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::EndDisabled();
    return clicked;
}

}  // namespace

void LoginScreen::code_entry_row() {
    ImGui::TextUnformatted(text(keys::code_label).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(CODE_FIELD_WIDTH);
    // Enter in the field submits it like the button.
    const bool entered = ImGui::InputText("##kavelon_login_code", &code_input, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    const bool pressed = ImGui::Button(text(keys::continue_).c_str());
    if (entered || pressed) submit_code();
}

std::optional<LoginAction> LoginScreen::ui(kavelon_ui::UiContext& ctx, std::optional<i18n::Key> reason) {
    std::optional<LoginAction> action;
    space(8.0f);
    ImGui::TextUnformatted(text(keys::yandex_disk).c_str());
    if (signed_in) {
        ImGui::TextUnformatted(text(keys::signed_in).c_str());
        // A session present while signed in means work is still running, such as a sign-out, so
        // the button gives way to a progress line.
        if (!session) {
            if (ImGui::Button(text(keys::sign_out).c_str())) action = LoginAction::SignOut;
        } else {
            busy_line(status.str());
        }
        error_line(error);
        return action;
    }
    if (session) {
        // A page waiting for a typed code outranks a shown code, and both outrank the plain
        // status.
        busy_line(authorize_url ? text(keys::enter_the_code_shown_on_the_confirmation)
                  : codes       ? text(keys::enter_the_code_on_the_confirmation_page)
                                : status.str());
    } else if (!codes) {
        widgets::wrapped(text(keys::sign_in_to_work_with_yandex_disk));
        if (connect_button(!reason)) action = LoginAction::SignIn;
        if (reason) widgets::weak_wrapped(i18n::tr(*reason));
    }
    if (codes) {
        space(4.0f);
        ImGui::TextUnformatted(text(keys::code_label).c_str());
        ImGui::SameLine();
        // Pushed only if there is a monospace font; the pop below asks the same question, so the
        // font stack stays balanced.
        if (ImFont* mono = ctx.monospace_font()) ImGui::PushFont(mono);
        ImGui::TextUnformatted(codes->user_code.c_str());
        if (ctx.monospace_font() != nullptr) ImGui::PopFont();
        widgets::weak_wrapped(i18n::tr(keys::the_code_is_copied_to_the_clipboard));
        // The lifetime is compared as unsigned 64-bit but the argument is signed, so it is capped
        // at INT64_MAX before the cast; a larger value would not fit.
        widgets::weak_wrapped(
            i18n::tr_format(keys::the_code_is_valid_for_about_minutes,
                            {{"minutes", i18n::Arg::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(
                                             lifetime_minutes(codes->expires_in), INT64_MAX)))}}));
        space(4.0f);
        if (ImGui::Button(text(keys::open_the_confirmation_page).c_str())) pending_open = codes->verification_url;
    }
    if (authorize_url) {
        space(4.0f);
        if (ImGui::Button(text(keys::open_the_confirmation_page).c_str())) pending_open = *authorize_url;
        space(4.0f);
        code_entry_row();
    }
    space(4.0f);
    if (session) {
        if (ImGui::Button(text(keys::cancel).c_str())) action = LoginAction::Cancel;
    } else if (codes) {
        // Codes can outlive a failed session, so here they mean an attempt that ended, and retry
        // begins a new login.
        if (ImGui::Button(text(keys::retry).c_str())) action = LoginAction::SignIn;
    }
    error_line(error);
    // While a session runs, the busy line above speaks for it, so the status is not drawn twice.
    if (!session && !status.empty()) widgets::weak_wrapped(status.str());
    return action;
}

}  // namespace kavelon_app
