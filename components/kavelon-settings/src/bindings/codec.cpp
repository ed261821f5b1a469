// The stored text of the overrides: "id=slot,slot;" per entry, a slot
// being "~" (default), "-" (cleared) or a chord text. Reading never fails
// as a whole: a malformed entry is skipped by itself, and nothing is
// trimmed, so a blank makes an id unknown or a token invalid.

#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_settings {

namespace {

std::optional<Slot> decode_slot(std::string_view token) {
    if (token == "-") return Slot::Cleared;
    if (token == "~") return Slot::Default;
    if (const auto chord = Binding::decode(token)) return Slot::Chord(*chord);
    return std::nullopt;
}

std::optional<ActionOverride> decode_entry(std::string_view piece) {
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    ActionOverride entry{std::string(piece.substr(0, eq)), {}};
    std::string_view value = piece.substr(eq + 1);
    while (true) {
        const auto comma = value.find(',');
        const auto slot = decode_slot(value.substr(0, comma));
        if (!slot) return std::nullopt;
        entry.slots.push_back(*slot);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return entry;
}

void encode_slot(std::string& out, const Slot& slot) {
    switch (slot.kind) {
        case Slot::Kind::Default:
            out += '~';
            break;
        case Slot::Kind::Cleared:
            out += '-';
            break;
        case Slot::Kind::Chord:
            out += Binding::encode(slot.chord);
            break;
    }
}

}  // namespace

KeyBindings KeyBindings::decode(std::string_view text) {
    std::vector<ActionOverride> entries;
    while (!text.empty()) {
        const auto semicolon = text.find(';');
        if (auto entry = decode_entry(text.substr(0, semicolon))) entries.push_back(std::move(*entry));
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return KeyBindings(std::move(entries));
}

std::string KeyBindings::encode(const KeyBindings& bindings) {
    std::string out;
    for (const ActionOverride& entry : bindings.overrides_) {
        out += entry.id;
        out += '=';
        for (std::size_t i = 0; i < entry.slots.size(); ++i) {
            if (i > 0) out += ',';
            encode_slot(out, entry.slots[i]);
        }
        out += ';';
    }
    return out;
}

}  // namespace kavelon_settings
