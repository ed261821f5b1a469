// The internet part of "Send to device": the form under the LAN view, and
// the running view that replaces the window's body once Start was taken.
#include <imgui.h>
#include <imgui_stdlib.h>

#include "export/delivery_window.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

// Widths of the address, invite and token fields, of the folder field, which shares its line with
// a button, and of the confirmation code field.
constexpr float FIELD_WIDTH = 260.0f;
constexpr float FOLDER_WIDTH = 200.0f;
constexpr float CODE_WIDTH = 120.0f;

// Draws a label and an input on one line. The id carries the ## prefix, so ImGui shows no second
// label and the field keeps its identity in every language.
void field(i18n::Key label, const char* id, std::string& value, float width, ImGuiInputTextFlags flags = 0) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(label).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id, &value, flags);
}

// Each selectable is given the size of its own text. By default it would span the remaining width
// and leave no room for the second choice on the same line.
void direction_choice(InternetDirection& direction) {
    const std::pair<InternetDirection, i18n::Key> choices[] = {{InternetDirection::Send, keys::send},
                                                               {InternetDirection::Receive, keys::receive}};
    bool first = true;
    for (const auto& [value, key] : choices) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string label = text(key);
        if (ImGui::Selectable(label.c_str(), direction == value, ImGuiSelectableFlags_None,
                              ImGui::CalcTextSize(label.c_str()))) {
            direction = value;
        }
    }
}

}  // namespace

// Edits only the view's copy of the panel and raises flags; apply_delivery_answer later stores the
// typed code and acts on the confirm flag.
void render_internet_running(DeliveryWindowView& view, DeliveryAnswer& answer) {
    InternetPanel& form = view.internet;
    // The receiver sends nothing; its count is the status line's.
    if (form.direction == InternetDirection::Send) {
        const std::string sending =
            i18n::tr_format(keys::sending_frames_arg0, {{"arg0", count_arg(form.progress.files_total)}});
        ImGui::TextUnformatted(sending.c_str());
    }
    // A failure's status line is its reason; the line above says it ended.
    if (form.progress.phase == InternetPhase::Failed && form.progress.error) {
        ImGui::TextUnformatted(text(keys::the_internet_transfer_did_not_finish).c_str());
    }
    if (!view.internet_status.empty()) widgets::wrapped(view.internet_status);
    // The code field exists only in this phase. The panel empties typed_code on entering it, so
    // the field starts blank and then keeps what is typed from frame to frame.
    if (form.progress.phase == InternetPhase::Confirm) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text(keys::code_from_the_other_screen).c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(CODE_WIDTH);
        ImGui::InputTextWithHint("##kavelon_internet_code", "000000", &form.typed_code);
        // A blank code may be confirmed here: submit_internet_code trims it and ignores an empty
        // result.
        if (ImGui::Button(text(keys::confirm).c_str())) answer.confirm = true;
    }
}

void render_internet_form(DeliveryWindowView& view, DeliveryAnswer& answer) {
    InternetPanel& form = view.internet;
    ImGui::Separator();
    // While the header is collapsed no field is drawn and no flag is raised, but the values typed
    // earlier stay in the form.
    if (!ImGui::CollapsingHeader(text(keys::send_over_the_internet).c_str())) return;
    direction_choice(form.direction);
    field(keys::service_address, "##kavelon_internet_service", form.service_url, FIELD_WIDTH);
    // Tests the direction after the choice above was drawn, so a click changes the fields at once.
    // The fields of the other direction keep their values while hidden.
    if (form.direction == InternetDirection::Receive) {
        field(keys::invite_code, "##kavelon_internet_invite", form.invite_code, FIELD_WIDTH);
        widgets::weak_wrapped(text(keys::the_other_device_shows_the_code_in));
        field(keys::receive_into, "##kavelon_internet_folder", form.receive_dir, FOLDER_WIDTH);
        ImGui::SameLine();
        if (ImGui::Button(text(keys::choose_folder_dots).c_str())) answer.choose_folder = true;
    } else {
        // The password flag masks the characters on screen; the string itself holds the token as
        // typed.
        field(keys::access_token, "##kavelon_internet_token", form.token, FIELD_WIDTH, ImGuiInputTextFlags_Password);
        widgets::weak_wrapped(text(keys::the_service_operator_issues_the_token_it));
    }
    // Nothing is checked at this point. DeliveryPanel::begin_internet looks for missing input and
    // puts the reason in the panel's error.
    if (ImGui::Button(text(keys::start).c_str())) answer.start = true;
}

}  // namespace kavelon_app
