// The composed texts of the shortcuts window.

#include "kavelon_app/windows/shortcuts_dialog.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::shortcuts {

namespace {

using kavelon_settings::Trigger;
namespace k = i18n::keys;

// Mouse and temporary modifier triggers both carry a gesture and share one branch. The menu case
// leaves the switch for the return below it, which also gives a kind outside the enumeration a
// text.
std::string trigger_label(const Trigger& trigger) {
    switch (trigger.kind) {
        case Trigger::Kind::Key:
            return Binding::label(trigger.chord);
        case Trigger::Kind::Mouse:
        case Trigger::Kind::TemporaryModifier:
            return std::string(i18n::tr(kavelon_settings::gesture_label(trigger.gesture)));
        case Trigger::Kind::Menu:
            break;
    }
    return std::string(i18n::tr(k::in_menu));
}

}  // namespace

// Joins the translated group names in the order the action lists them, so two groups read as
// "first / second". action_row uses the result both as cell text and as hover text.
std::string context_labels(Action action) {
    std::string out;
    for (Group g : Action::contexts(action)) {
        if (!out.empty()) out += " / ";
        out += i18n::tr(kavelon_settings::group_label(g));
    }
    return out;
}

std::string action_tooltip(Action action, const KeyBindings& bindings, kavelon_domain::AppState central_view) {
    std::string out = context_labels(action) + " \u00B7 ";
    // The text already holds the contexts here, so an emptiness test could not tell whether a
    // separator is due; the flag does.
    bool first = true;
    for (const Trigger& trigger : Action::triggers(action, bindings)) {
        if (!first) out += " \u00B7 ";
        first = false;
        out += trigger_label(trigger);
    }
    if (Action::available_in(action, central_view)) return out;
    // The notice gets a line of its own above the usual text, so the triggers can still be read in
    // a view where the action does not work.
    return std::string(i18n::tr(k::not_available_in_this_mode)) + "\n" + out;
}

// An action whose default chord another action took says where it went.
std::string missing_chord_text(Action action, const KeyBindings& bindings) {
    // The defaults are tried in order, and the first one held by another action is named; later
    // ones are not mentioned. keyboard_cell asks for this text only when the action has no
    // resolved chord.
    for (const Binding& chord : Action::defaults(action)) {
        if (const auto holder = bindings.conflict(action, chord)) {
            return i18n::tr_format(k::default_keys_reassigned_to_other,
                                   {{"keys", i18n::Arg::text(Binding::label(chord))},
                                    {"other", i18n::Arg::text(i18n::tr(Action::description(*holder)))}});
        }
    }
    return std::string(i18n::tr(k::no_default_shortcut));
}

// The text names the action being rebound and the action that holds the
// chord.
std::string conflict_text(const PendingConflict& conflict) {
    // The argument names must match the placeholders of the translated message.
    return i18n::tr_format(k::action_already_uses_keys_in_other_replace,
                           {{"action", i18n::Arg::text(i18n::tr(Action::description(conflict.action)))},
                            {"keys", i18n::Arg::text(Binding::label(conflict.chord))},
                            {"other", i18n::Arg::text(i18n::tr(Action::description(conflict.other)))}});
}

}  // namespace kavelon_app::shortcuts
