/*
 * Carries a tag between widgets through ImGui's drag and drop. The source packs the text of the
 * tag's id as the payload, and the target rebuilds the id from those bytes; both sides and the
 * dragging check must use the same payload type.
 */
#include "kavelon_app/tags/tag_drag.hpp"

#include <imgui.h>

#include <string>

namespace kavelon_app::tag_drag {

void offer(const kavelon_domain::Tag& tag) {
    if (!ImGui::BeginDragDropSource()) return;
    const std::string& text = tag.id.text();
    // ImGui copies the bytes. No terminator is sent, so accept must take the length from DataSize.
    ImGui::SetDragDropPayload(PAYLOAD_TYPE, text.data(), text.size());
    ImGui::TextUnformatted(tag.name.text().c_str());
    ImGui::EndDragDropSource();
}

std::optional<Hovering> accept() {
    // Accepting before delivery returns a result while the tag merely hovers; IsDelivery tells the
    // drop itself apart.
    constexpr ImGuiDragDropFlags FLAGS =
        ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(PAYLOAD_TYPE, FLAGS);
    if (payload == nullptr) return std::nullopt;
    std::string text(static_cast<const char*>(payload->Data), static_cast<std::size_t>(payload->DataSize));
    return Hovering{kavelon_domain::TagId(std::move(text)), payload->IsDelivery()};
}

bool dragging() {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    return payload != nullptr && payload->IsDataType(PAYLOAD_TYPE);
}

}  // namespace kavelon_app::tag_drag
