#pragma once
// The view state of Yandex sign-in: at most one worker session, drained on
// every frame, the panel drawn for the current state and two one-shot
// effects (open a page, copy the code) that the frame carries out. Touches
// neither the network nor the secret store. UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "kavelon_app/backends/auth_backend.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

enum class LoginAction : std::uint8_t { SignIn, Cancel, SignOut };

class LoginScreen {
public:
    // Each start replaces the session.
    void begin_restore(AuthBackend& backend);
    void begin_login(AuthBackend& backend);
    // The replaced session's worker is told to stop, so a sign-in still
    // polling cannot sign the user in again behind the window's back.
    void logout(AuthBackend& backend);
    // Asks the running worker to stop; the session ends with its answer.
    void cancel();

    // Applies every event that arrived; true while signed in.
    bool poll();

    // Draws the panel; `reason` says why sign-in is unavailable (the
    // connect button is then disabled). Starts nothing itself.
    std::optional<LoginAction> ui(kavelon_ui::UiContext& ctx, std::optional<i18n::Key> reason);

    // Minutes shown for a code lifetime: a started minute counts whole.
    [[nodiscard]] static std::uint64_t lifetime_minutes(std::uint64_t expires_in) {
        return expires_in / 60 + (expires_in % 60 != 0 ? 1 : 0);
    }

    std::optional<kavelon_domain::AuthSession> session;
    std::optional<kavelon_domain::AuthEvent::Codes> codes;
    std::optional<std::string> authorize_url;
    std::string code_input;
    // Kept as keys and values, so that they read in the language of the
    // frame that shows them.
    i18n::Message status;
    std::optional<i18n::Message> error;
    std::optional<std::string> pending_open;
    std::optional<std::string> pending_copy;
    bool signed_in = false;

private:
    void apply(kavelon_domain::AuthEvent event);
    void clear_for_start(bool keep_codes);
    void code_entry_row();
    void submit_code();
};

}  // namespace kavelon_app
