/*
 * Draws the window for sending frames to a device and applies what the user did in it. In each
 * frame before_drawing copies the panel, settings and backend state into view_, contents draws
 * that copy and collects flags in answer_, and after_drawing passes both to apply_delivery_answer.
 * The drawing functions change only the view and the answer, so the panel and the backend are
 * touched after the body is complete. The form's edits must reach the panel before a start or a
 * confirmation, since both read them from there.
 */
#include "export/delivery_window.hpp"

#include <algorithm>
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/qr_code.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_settings::DeliveryContent;
using widgets::text;

constexpr float QR_MIN = 160.0f;
constexpr float QR_MAX = 320.0f;

// A size of zero means there is no code to draw, and no space is reserved for it.
void qr_code(const DeliverySession& session) {
    if (session.qr_size == 0) return;
    const float side = qr_side(ImGui::GetContentRegionAvail().x);
    // The corner is read before Dummy moves the cursor. Painting into the draw list takes no
    // layout space, so Dummy reserves the square and keeps later widgets below it.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    kavelon_ui::paint_qr(*ImGui::GetWindowDrawList(), corner, side, session.qr_modules, session.qr_size);
}

void mono_row(i18n::Key label, const std::string& value, ImFont* monospace) {
    ImGui::TextUnformatted(text(label).c_str());
    ImGui::SameLine();
    // The font is pushed after the label, so only the value is monospaced. It may be null, and the
    // pop repeats the same test to keep the font stack balanced.
    if (monospace) ImGui::PushFont(monospace);
    ImGui::TextUnformatted(value.c_str());
    if (monospace) ImGui::PopFont();
}

void session_block(const DeliverySession& session, LanStatus status, ImFont* monospace) {
    // Relies on Paired being the last status before the final ones. Once the session is over, the
    // code and the access details disappear and only the frame count remains.
    if (status <= LanStatus::Paired) {
        widgets::weak(text(keys::scan_the_code_with_your_phone));
        qr_code(session);
        const std::string code =
            i18n::tr_format(keys::confirmation_code_arg0, {{"arg0", i18n::Arg::text(session.fingerprint)}});
        ImGui::TextUnformatted(code.c_str());
        if (session.webdav_url && session.webdav_password) {
            ImGui::Separator();
            ImGui::TextUnformatted(text(keys::webdav_access_read_only).c_str());
            widgets::weak(text(keys::any_user_name_password_below_read_only));
            mono_row(keys::address, *session.webdav_url, monospace);
            mono_row(keys::password, *session.webdav_password, monospace);
        }
    }
    ImGui::Separator();
    const std::string sending = i18n::tr_format(keys::sending_frames_arg0, {{"arg0", count_arg(session.total_files)}});
    ImGui::TextUnformatted(sending.c_str());
}

void content_choice(DeliveryContent& content, bool& changed) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(keys::what_to_send_to_the_device).c_str());
    const std::pair<DeliveryContent, i18n::Key> choices[] = {{DeliveryContent::Originals, keys::originals_only},
                                                             {DeliveryContent::Edited, keys::edited_only},
                                                             {DeliveryContent::Both, keys::originals_and_edited}};
    for (const auto& [value, key] : choices) {
        ImGui::SameLine();
        const std::string label = text(key);
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        // Choosing the current value again is not a change. That matters because a change saves
        // the settings and may restart the session.
        if (ImGui::Selectable(label.c_str(), content == value, ImGuiSelectableFlags_None, size) && content != value) {
            content = value;
            changed = true;
        }
    }
}

}  // namespace

// Keeps the code within its limits: 100 available gives 160, 250 stays 250, and 900 gives 320.
float qr_side(float available) { return std::clamp(available, QR_MIN, QR_MAX); }

// A running internet transfer replaces the whole local network part and the form. The finish
// button is drawn in both cases, so either kind can be ended here.
void render_delivery_window(DeliveryWindowView& view, DeliveryAnswer& answer) {
    if (view.internet.running) {
        render_internet_running(view, answer);
    } else {
        if (view.session) {
            session_block(*view.session, view.status, view.monospace);
            content_choice(view.content, answer.content_changed);
        }
        if (!view.status_text.empty()) widgets::wrapped(view.status_text);
        if (view.speed_text) widgets::weak(*view.speed_text);
        if (view.backend) render_internet_form(view, answer);
    }
    if (ImGui::Button(text(keys::finish).c_str())) answer.finish = true;
}

std::string DeliveryWindow::title() const { return text(keys::send_to_device); }
bool& DeliveryWindow::open_flag(KavelonApp& app) const { return app.exports.delivery.open; }

WindowLook DeliveryWindow::look() const {
    return WindowLook{WindowKind::Placed, true, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize};
}

void DeliveryWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    const DeliveryPanel& panel = app.exports.delivery;
    // The published session makes the window much taller: centred again on
    // its place once it has measured the code, so it does not run off the
    // bottom.
    const bool has_session = panel.session.has_value();
    // Holds only in the first frame that has a session; without the remembered flag the count
    // would be set to zero in every frame. The lookup may find nothing, and then there is nothing
    // to reset.
    if (has_session && !had_session_) {
        if (auto shown = app.windows.shown.find(toolkit_id(id())); shown != app.windows.shown.end()) {
            shown->second.frames = 0;
        }
    }
    had_session_ = has_session;
    // The values are assigned by position, so their order must match the fields of
    // DeliveryWindowView.
    view_ = {panel.session,           panel.progress.status,   panel.status_text(),       panel.speed_text(),
             app.chrome.general.delivery, static_cast<bool>(app.backends.delivery), ctx.monospace_font(),
             panel.internet,          panel.internet_status_text()};
}

void DeliveryWindow::contents(KavelonApp&, kavelon_ui::UiContext&) { render_delivery_window(view_, answer_); }

// Carries out at most one action per call, with ending first, then start, confirm and a restart
// for new content. The content setting is saved in any case.
void apply_delivery_answer(KavelonApp& app, const DeliveryWindowView& view, DeliveryAnswer answer) {
    DeliveryPanel& panel = app.exports.delivery;
    if (answer.content_changed) {
        // Must be stored before any branch below calls delivery_files, which reads this setting to
        // choose originals, edited copies or both.
        app.chrome.general.delivery = view.content;
        app.persist_app_settings();
    }
    // Comes before the actions because internet_request reads the form from the panel and
    // submit_internet_code reads the typed code there.
    write_back_form(panel.internet, view.internet);
    const DeliveryBackend* backend = app.backends.delivery.get();
    // The title bar's close button has already cleared the open flag.
    if (answer.finish || !panel.open) {
        panel.finish(backend);
    } else if (answer.start) {
        // The request holds its own copies of the form's values, so the reset inside
        // begin_internet cannot affect it.
        panel.begin_internet(backend, internet_request(panel.internet, app.delivery_files(), app.chrome.general.relay));
    } else if (answer.confirm) {
        panel.submit_internet_code(backend);
    } else if (answer.content_changed) {
        // The session was started with the old list of files, so new content needs a new start
        // with a new list.
        panel.begin(backend, app.delivery_files());
    }
}

void DeliveryWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // Empties the stored answer, so that a button press is not repeated in the next frame.
    const DeliveryAnswer answer = std::exchange(answer_, {});
    if (answer.choose_folder) {
        // The browser gets the typed folder as its path, or none if the field is blank. The view
        // outlives the call, so the string view into it stays valid.
        const std::string_view typed = kavelon_base::trim_white_space(view_.internet.receive_dir);
        app.open_browser_dialog(ctx, BrowserPurpose::ReceiveFolder,
                                typed.empty() ? std::nullopt : std::optional<std::filesystem::path>(typed));
    }
    apply_delivery_answer(app, view_, answer);
}

// Copies only the fields the widgets can edit. Assigning the whole drawn panel would also put back
// its older running flag and progress.
void write_back_form(InternetPanel& panel, const InternetPanel& drawn) {
    if (drawn.service_url != panel.service_url) panel.service_url = drawn.service_url;
    if (drawn.token != panel.token) panel.token = drawn.token;
    if (drawn.invite_code != panel.invite_code) panel.invite_code = drawn.invite_code;
    if (drawn.receive_dir != panel.receive_dir) panel.receive_dir = drawn.receive_dir;
    if (drawn.typed_code != panel.typed_code) panel.typed_code = drawn.typed_code;
    if (drawn.direction != panel.direction) panel.direction = drawn.direction;
}

// Trims every text field, so a folder typed with spaces around it loses them. A blank folder
// leaves receive_dir unset, which begin_internet reports as a missing folder when receiving. The
// frames are moved in, so the list is not copied again.
InternetRequest internet_request(const InternetPanel& form, std::vector<DeliveryFile> frames, bool relay_consent) {
    const auto trimmed = [](const std::string& s) { return std::string(kavelon_base::trim_white_space(s)); };
    InternetRequest request;
    request.frames = std::move(frames);
    request.service_url = trimmed(form.service_url);
    request.token = trimmed(form.token);
    request.invite_code = trimmed(form.invite_code);
    if (const std::string folder = trimmed(form.receive_dir); !folder.empty()) request.receive_dir = folder;
    request.peer_wait_secs = INTERNET_PEER_WAIT_SECS;
    request.direction = form.direction;
    request.relay_consent = relay_consent;
    return request;
}

}  // namespace kavelon_app
