/*
 * Covers the two text forms of a Binding: the stored one, such as E:cs, and the label shown to
 * users, such as Ctrl+Shift+E. Decode and encode are pinned by small tables and then checked
 * against each other over the named keys with every modifier set. Labels have their own table,
 * since they are built from different key texts and are not read back here.
 */
#include <gtest/gtest.h>

#include <set>

#include "kavelon_settings/action.hpp"
#include "kavelon_settings/binding.hpp"

namespace kavelon_settings {
namespace {

// The members are initialised in the order ctrl, shift, alt, key.
constexpr Binding ctrl_alt(Key k) { return Binding{true, false, true, k}; }

TEST(ChordText, DecodeTable) {
    // The part before the first colon must match a key name exactly. The part after it is searched
    // for the letters c, s and a in any order, so in Z:c:s the second colon is just another
    // ignored character. The colon is required even without modifiers.
    const struct {
        std::string_view text;
        std::optional<Binding> chord;
    } cases[] = {
        {"E:cs", ctrl_shift(Key::E)},
        {"E:sc", ctrl_shift(Key::E)},
        {"E:csa", Binding{true, true, true, Key::E}},
        {"Z:x", chord(Key::Z)},  // other letters are ignored
        {"Z:acx", ctrl_alt(Key::Z)},
        {"Space:", chord(Key::Space)},
        {"Num1:c", ctrl(Key::Num1)},
        {"F12:s", shift(Key::F12)},
        {"Quote:", chord(Key::Quote)},
        {"Z:c:s", Binding{true, true, false, Key::Z}},  // only the first colon splits
        {"e:c", std::nullopt},                          // names are case-sensitive
        {"E", std::nullopt},                            // no colon
        {":c", std::nullopt},                           // empty name
        {"F13:", std::nullopt},                         // not a listed key
        {"Copy:c", std::nullopt},                       // listed key without a name
        {" Z:c", std::nullopt},                         // nothing is trimmed
        {"Z :c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Binding::decode(c.text), c.chord) << c.text;
}

TEST(ChordText, EncodeWritesModifiersInFixedOrder) {
    EXPECT_EQ(Binding::encode(ctrl(Key::Z)), "Z:c");
    EXPECT_EQ(Binding::encode(ctrl_shift(Key::E)), "E:cs");
    EXPECT_EQ(Binding::encode(Binding{true, true, true, Key::OpenBracket}), "OpenBracket:csa");
    EXPECT_EQ(Binding::encode(Binding{false, true, true, Key::Minus}), "Minus:sa");
    EXPECT_EQ(Binding::encode(chord(Key::Space)), "Space:");
    // Encoding has no way to fail, so a key without a name is written as a question mark and the
    // text no longer tells which key it was.
    EXPECT_EQ(Binding::encode(chord(Key::Paste)), "?:");
}

TEST(ChordText, EveryNamedKeyRoundTripsWithEveryModifierSet) {
    std::set<std::string_view> names;
    // Tries each 8-bit value, including those that belong to no key. Such values must give no
    // name, or the count below would be off.
    for (std::size_t i = 0; i < 256; ++i) {
        const Key key = static_cast<Key>(i);
        const auto name = keys::key_code(key);
        if (!name) continue;
        names.insert(*name);
        EXPECT_EQ(keys::key_from_code(*name), key) << *name;
        for (int m = 0; m < 8; ++m) {
            // The low three bits of m select the modifiers: m = 5 sets ctrl and alt, so Z is
            // written as Z:ca and must come back equal.
            const Binding b{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0, key};
            EXPECT_EQ(Binding::decode(Binding::encode(b)), b) << Binding::encode(b);
        }
    }
    EXPECT_EQ(names.size(), 75u);  // the names are distinct and there are 75 of them
    // The count alone would not show which keys lack a name, so these are checked one by one.
    for (Key unnamed : {Key::Copy, Key::Cut, Key::Paste, Key::Colon, Key::Pipe, Key::QuestionMark,
                        Key::ExclamationMark, Key::OpenCurlyBracket, Key::CloseCurlyBracket, Key::Unlisted}) {
        EXPECT_FALSE(keys::key_code(unnamed));
    }
}

TEST(ChordLabel, Table) {
    // Modifiers appear in the order Ctrl, Shift, Alt. Arrows and minus use symbols, and some keys
    // a short form, while digits keep the Num prefix. A key without a label shows a question mark
    // but keeps its modifiers.
    const struct {
        Binding chord;
        std::string_view label;
    } cases[] = {
        {ctrl_shift(Key::E), "Ctrl+Shift+E"},
        {shift(Key::ArrowLeft), "Shift+\u2B05"},
        {ctrl(Key::Num1), "Ctrl+Num1"},
        {ctrl(Key::Minus), "Ctrl+\u2212"},
        {Binding{true, true, true, Key::Delete}, "Ctrl+Shift+Alt+Delete"},
        {Binding{false, true, true, Key::PageDown}, "Shift+Alt+PgDn"},
        {chord(Key::Escape), "Esc"},
        {chord(Key::PageUp), "PgUp"},
        {chord(Key::ArrowDown), "\u2B07"},
        {chord(Key::ArrowRight), "\u27A1"},
        {chord(Key::ArrowUp), "\u2B06"},
        {chord(Key::Comma), ","},
        {chord(Key::Backslash), "\\"},
        {chord(Key::Slash), "/"},
        {chord(Key::OpenBracket), "["},
        {chord(Key::CloseBracket), "]"},
        {chord(Key::Backtick), "`"},
        {chord(Key::Period), "."},
        {chord(Key::Plus), "+"},
        {chord(Key::Equals), "="},
        {chord(Key::Semicolon), ";"},
        {chord(Key::Quote), "'"},
        {chord(Key::Backspace), "Backspace"},
        {chord(Key::Space), "Space"},
        {chord(Key::F11), "F11"},
        {chord(Key::Copy), "?"},
        {ctrl(Key::Unlisted), "Ctrl+?"},
    };
    // The failure message prints the stored form, because the label is the thing under test.
    for (const auto& c : cases) EXPECT_EQ(Binding::label(c.chord), c.label) << Binding::encode(c.chord);
}

}  // namespace
}  // namespace kavelon_settings
