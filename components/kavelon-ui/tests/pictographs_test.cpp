#include "kavelon_ui/pictographs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using kavelon_ui::Pictograph;

TEST(Drawable, ReplacesOnlyTheKnownPictographs) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"📂  Open folder…", "\uE000  Open folder…"},
        {"📅 05.03.2024", "\uE001 05.03.2024"},
        {"📅📂📅", "\uE001\uE000\uE001"},
        {"🔗 disk.example/d/📂", "\uE002 disk.example/d/\uE000"},
        {"", ""},
        {"Открыть каталог", "Открыть каталог"},
        // Another pictograph, a cut-off one and stray bytes stay as they are.
        {"😀 smile", "😀 smile"},
        {"a\xF0\x9F\x93", "a\xF0\x9F\x93"},
        {"\xFF\xF0\x9F\x93\x82\xFF", "\xFF\uE000\xFF"},
        {"\xF0\x9F\x93\x81  Фото", "\uE000  Фото"},
    };
    // The last case is the closed folder U+1F4C1, which shares U+E000 with the open one, U+1F4C2.
    for (const auto& c : cases) EXPECT_EQ(kavelon_ui::drawable(c.in), c.out) << c.in;
}

TEST(Drawable, StandInsArePrivateUseCharactersTheToolkitCanHold) {
    const auto codes = kavelon_ui::pictograph_codes();
    for (const auto& code : codes) {
        EXPECT_GT(code.code, 0xFFFFu);
        EXPECT_GE(code.stand_in, 0xE000u);
        EXPECT_LE(code.stand_in, 0xF8FFu);
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        for (std::size_t j = i + 1; j < codes.size(); ++j) EXPECT_NE(codes[i].stand_in, codes[j].stand_in);
    }
}

double share_covered(const std::vector<std::uint8_t>& c) {
    // An empty list would divide zero by zero, so this is called only for squares of 13 pixels and
    // more.
    return std::accumulate(c.begin(), c.end(), 0.0) / (255.0 * static_cast<double>(c.size()));
}

TEST(PictographCoverage, EachShapeIsDrawnInsideItsSquareAndTheyDiffer) {
    for (const int side : {1, 13, 40}) {
        std::vector<std::vector<std::uint8_t>> drawn;
        for (const auto& code : kavelon_ui::pictograph_codes()) {
            drawn.push_back(kavelon_ui::pictograph_coverage(code.shape, side));
            ASSERT_EQ(drawn.back().size(), static_cast<std::size_t>(side * side));
            // A single pixel holds one byte, where different shapes may agree, so only its size is
            // checked.
            if (side == 1) continue;
            EXPECT_GT(share_covered(drawn.back()), 0.2) << side;
            EXPECT_LT(share_covered(drawn.back()), 0.8) << side;
        }
        if (side == 1) continue;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]);
        }
    }
    // The folder's tab is on the left: its top right stays empty.
    const auto folder = kavelon_ui::pictograph_coverage(Pictograph::Folder, 40);
    // The index is row * side + column: row 8, column 32 is byte 352, right of the tab; column 8
    // is byte 328, inside it.
    EXPECT_EQ(folder[8 * 40 + 32], 0);
    EXPECT_EQ(folder[8 * 40 + 8], 255);
    EXPECT_TRUE(kavelon_ui::pictograph_coverage(Pictograph::Folder, 0).empty());
}

}  // namespace
