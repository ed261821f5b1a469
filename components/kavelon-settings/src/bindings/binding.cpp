/*
 * Turns a key chord into text in two forms: a label for people and a code that can be read back.
 * Ctrl+Shift+C is labelled "Ctrl+Shift+C" and encoded as "C:cs", while plain Escape gives "Esc"
 * and "Escape:".
 */
#include "kavelon_settings/binding.hpp"

namespace kavelon_settings {

std::string Binding::label(Binding binding) {
    std::string out;
    if (binding.ctrl) out += "Ctrl+";
    if (binding.shift) out += "Shift+";
    if (binding.alt) out += "Alt+";
    out += keys::key_label(binding.key);
    return out;
}

// A key without a stored name is written as "?", which decode rejects, so such a chord does not
// survive a round trip.
std::string Binding::encode(Binding binding) {
    std::string out(keys::key_code(binding.key).value_or("?"));
    out += ':';
    if (binding.ctrl) out += 'c';
    if (binding.shift) out += 's';
    if (binding.alt) out += 'a';
    return out;
}

std::optional<Binding> Binding::decode(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto key = keys::key_from_code(text.substr(0, colon));
    if (!key) return std::nullopt;
    // Flags may come in any order and unknown letters are ignored, so "C:sc" equals "C:cs"; the
    // colon is required even when no flag follows.
    const std::string_view flags = text.substr(colon + 1);
    return Binding{flags.find('c') != std::string_view::npos, flags.find('s') != std::string_view::npos,
                   flags.find('a') != std::string_view::npos, *key};
}

}  // namespace kavelon_settings
