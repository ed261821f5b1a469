#pragma once
// Interface fonts found with fontconfig: a sans-serif face covering Latin,
// Cyrillic and the typographic signs of the texts, and a monospace face
// covering the same; glyphs a face lacks are merged in from other installed
// faces.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

namespace kavelon_desktop {

struct FontFace {
    std::string file;
    int index = 0;
};

// Characters every interface text may use beyond plain Latin and Cyrillic.
const std::vector<char32_t>& typographic_characters();

// The best installed face for a fontconfig family pattern that has every
// character of `required` it can; none when fontconfig finds nothing.
std::optional<FontFace> find_face(const char* family, const std::vector<char32_t>& required);

// Whether a face holds a glyph for the character.
bool face_has(const FontFace& face, char32_t c);

// Adds the fonts to the atlas and builds it, with the pictographs drawn in
// at their stand-ins; keeps the glyph ranges alive as long as the object
// lives (the atlas reads them when it is built).
class FontSetup {
public:
    void load(ImGuiIO& io, float size_pixels);
    ImFont* monospace() const { return monospace_; }

private:
    void add_fonts(ImGuiIO& io, float size_pixels);
    void merge_missing_signs(ImGuiIO& io, const FontFace& face, float size_pixels);

    std::vector<std::vector<ImWchar>> ranges_;
    ImFont* monospace_ = nullptr;
};

}  // namespace kavelon_desktop
