// What a line too long for its room keeps: whole parts, then whole words,
// and a single word cut only when nothing whole fits.

#include <gtest/gtest.h>

#include "widgets/fitted_text.hpp"

namespace {

using kavelon_app::widgets::fit_whole;

// One point per character, whatever its bytes.
float characters(std::string_view text) {
    float n = 0.0f;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0f : 0.0f;
    return n;
}

TEST(FittedText, KeepsWholePiecesAndCutsAWordOnlyWhenNothingWholeFits) {
    const struct {
        std::string_view text;
        float room;
        std::string_view shown;
        bool cut;
    } cases[] = {
        {"28.12.2026 08:42 · файл", 23.0f, "28.12.2026 08:42 · файл", false},
        // The part that does not fit whole is left out, not cut to a letter.
        {"28.12.2026 08:42 · файл", 21.0f, "28.12.2026 08:42", true},
        {"28.12.2026 08:42 · файл", 16.0f, "28.12.2026 08:42", true},
        // No part fits whole: the words that do, and an ellipsis.
        {"28.12.2026 08:42 · файл", 15.0f, "28.12.2026…", true},
        {"Wheel — browse · double-click — back", 31.0f, "Wheel — browse", true},
        // Never a dash left hanging before the ellipsis.
        {"hold Ctrl — before/after", 20.0f, "hold Ctrl…", true},
        // One long word: its characters, before an ellipsis.
        {"IMG_20261228_084233.jpg", 10.0f, "IMG_20261…", true},
        {"снимок.jpg", 4.0f, "сни…", true},
        {"abc", 0.5f, "", true},
    };
    for (const auto& c : cases) {
        const auto fitted = fit_whole(c.text, c.room, characters);
        EXPECT_EQ(fitted.shown, c.shown) << c.text << " in " << c.room;
        EXPECT_EQ(fitted.cut, c.cut) << c.text << " in " << c.room;
        EXPECT_LE(characters(fitted.shown), c.room) << c.text;
    }
}

}  // namespace
