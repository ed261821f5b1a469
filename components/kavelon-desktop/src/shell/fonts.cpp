/*
 * Picks installed fonts through fontconfig and loads them into the ImGui atlas. The interface face
 * goes in first, then a monospace one, and after each come single-sign merges for typographic
 * characters it lacks. Pictographs are drawn last: their rectangles are reserved, the atlas is
 * built, and coverage is written straight into its pixels. The glyph ranges handed to the atlas
 * must stay alive until that build, which is why FontSetup stores them.
 */
#include "shell/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <optional>

#include "kavelon_base/log.hpp"
#include "kavelon_ui/pictographs.hpp"

namespace kavelon_desktop {

namespace {

// Latin with its extensions, combining marks, Greek, Cyrillic, punctuation,
// currency, letterlike signs, arrows, mathematical operators, technical and
// geometric shapes, symbols, dingbats and the two blocks of further arrows
// (the rotation and the back, up and down arrows). The toolkit's characters
// are 16 bits wide: pictographs above U+FFFF come from glyphs of our own.
const ImWchar INTERFACE_RANGES[] = {
    0x0020, 0x024F, 0x0300, 0x036F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF,
    0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x2500, 0x25FF, 0x2600, 0x27FF,
    0x2B00, 0x2BFF, 0,
};

// Latin with its extensions and Cyrillic; the typographic signs are added
// one by one, so a line such as the print size ("≈ 50.8 × 33.9 cm") is
// drawn whole in monospace too.
const ImWchar MONOSPACE_BLOCKS[] = {0x0020, 0x024F, 0x0400, 0x052F};

// The file name belongs to the pattern, so it is copied into the FontFace before the caller
// destroys the pattern. A missing index leaves 0, the first face of the file.
std::optional<FontFace> face_of(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::nullopt;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FontFace{reinterpret_cast<const char*>(file), index};
}

// Fontconfig may offer formats the atlas loader cannot read, so the match is filtered by its file
// suffix.
bool is_scalable_truetype(const std::string& file) {
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        return file.size() >= e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
    };
    return ends(".ttf") || ends(".otf") || ends(".TTF") || ends(".OTF") || ends(".ttc");
}

// A square glyph for each pictograph on the interface face, about the
// height of a capital, drawn into the built atlas in the text colour.
void add_pictographs(ImFontAtlas& atlas, float size_pixels) {
    if (atlas.Fonts.empty()) return;
    ImFont* font = atlas.Fonts[0];
    // Adding 0.5 before the cast rounds to the nearest pixel. At 20 pixels the side is 16 and the
    // downward offset 2; the advance of side + 2 leaves one pixel free on either side of the
    // glyph.
    const int side = static_cast<int>(size_pixels * 0.8f + 0.5f);
    const ImVec2 offset(1.0f, static_cast<float>(static_cast<int>(size_pixels * 0.12f + 0.5f)));
    std::vector<int> rects;
    for (const auto& code : kavelon_ui::pictograph_codes()) {
        // Rectangles have to be registered before the atlas is built, since packing happens then.
        // Their ids are kept in the order of the codes, so index i below finds both.
        rects.push_back(atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(code.stand_in), side, side,
                                                     static_cast<float>(side + 2), offset));
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the atlas if that has not happened yet; only afterwards do the
    // rectangles have positions.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels == nullptr) return;
    const auto codes = kavelon_ui::pictograph_codes();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(rects[i]);
        // A rectangle that found no room has no valid position, so its pictograph is skipped.
        if (rect == nullptr || !rect->IsPacked()) continue;
        const auto coverage = kavelon_ui::pictograph_coverage(codes[i].shape, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Four bytes per pixel, in rows of the whole atlas width. For a rectangle at X 10,
                // Y 5 in an atlas 512 wide, x 2, y 1 lands at byte 4 * (6 * 512 + 12) = 12336.
                unsigned char* p = pixels + 4 * (static_cast<std::size_t>(rect->Y + y) * width + rect->X + x);
                // White with the coverage as alpha lets the text colour tint the shape like an
                // ordinary glyph.
                p[0] = p[1] = p[2] = 255;
                p[3] = coverage[static_cast<std::size_t>(y) * side + x];
            }
        }
    }
}

}  // namespace

// Each character must fit in 16 bits, as it is cast to ImWchar. It must also lie inside
// INTERFACE_RANGES: a sign the main face has is not merged, so it is loaded through those ranges
// alone.
const std::vector<char32_t>& typographic_characters() {
    static const std::vector<char32_t> chars = {
        U'…', U'—', U'–', U'«', U'»', U'“', U'”', U'„', U'‘', U'’', U'·', U'×', U'→', U'←', U'↑', U'↓',
        U'≤', U'≥', U'≈', U'−', U'±', U'°', U'№', U'₽', U'•', U'✓', U'✕', U'★', U'☆', U'▶', U'●', U'➡',
        U'⬅', U'⬆', U'⬇', U'⟲', U'⟳',
    };
    return chars;
}

std::optional<FontFace> find_face(const char* family, const std::vector<char32_t>& required) {
    if (!FcInit()) return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) return std::nullopt;
    FcCharSet* charset = FcCharSetCreate();
    for (const char32_t c : required) FcCharSetAddChar(charset, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration rules and defaults have to be applied before matching. The match is the
    // closest face, not a promise that every required character is present, so merge_missing_signs
    // tests faces with face_has.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<FontFace> face;
    if (match != nullptr) {
        face = face_of(match);
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    if (face && !is_scalable_truetype(face->file)) return std::nullopt;
    return face;
}

bool face_has(const FontFace& face, char32_t c) {
    int count = 0;
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()), face.index, nullptr, &count);
    if (query == nullptr) return false;
    FcCharSet* charset = nullptr;
    // The charset is owned by the query, so the lookup has to finish before the query is
    // destroyed.
    const bool has = FcPatternGetCharSet(query, FC_CHARSET, 0, &charset) == FcResultMatch &&
                     FcCharSetHasChar(charset, c);
    FcPatternDestroy(query);
    return has;
}

void FontSetup::add_fonts(ImGuiIO& io, float size_pixels) {
    // The two Cyrillic letters steer the match towards a face that can draw Russian text.
    std::vector<char32_t> wanted = {U'A', U'Я', U'ж'};
    const auto& typographic = typographic_characters();
    wanted.insert(wanted.end(), typographic.begin(), typographic.end());

    const auto main = find_face("sans-serif", wanted);
    if (!main) {
        LOG_WARN("kavelon", "системный шрифт не найден, используется встроенный (без кириллицы)");
        // The built-in font keeps the interface usable. Returning here leaves monospace() null.
        io.Fonts->AddFontDefault();
        return;
    }
    ImFontConfig config;
    config.FontNo = main->index;
    config.OversampleH = 2;
    if (io.Fonts->AddFontFromFileTTF(main->file.c_str(), size_pixels, &config, INTERFACE_RANGES) == nullptr) {
        io.Fonts->AddFontDefault();
        return;
    }

    // Merging targets the font added last, so this has to run before the monospace face is added.
    merge_missing_signs(io, *main, size_pixels);

    if (const auto mono = find_face("monospace", {U'0', U'Я'})) {
        ImFontConfig mono_config;
        mono_config.FontNo = mono->index;
        // The atlas keeps a pointer to the range data. Growing ranges_ moves the inner vectors but
        // not their heap buffers, so earlier pointers stay valid.
        std::vector<ImWchar>& ranges =
            ranges_.emplace_back(std::begin(MONOSPACE_BLOCKS), std::end(MONOSPACE_BLOCKS));
        // A range is a first and last pair, so a single sign is written twice: U+2192 becomes
        // 0x2192, 0x2192. The closing zero ends the list.
        for (const char32_t c : typographic)
            ranges.insert(ranges.end(), {static_cast<ImWchar>(c), static_cast<ImWchar>(c)});
        ranges.push_back(0);
        monospace_ =
            io.Fonts->AddFontFromFileTTF(mono->file.c_str(), size_pixels, &mono_config, ranges.data());
        if (monospace_ != nullptr) merge_missing_signs(io, *mono, size_pixels);
    }
}

// Signs the face just added lacks come from faces that have them, merged
// into it.
void FontSetup::merge_missing_signs(ImGuiIO& io, const FontFace& face, float size_pixels) {
    for (const char32_t c : typographic_characters()) {
        if (face_has(face, c)) continue;
        const auto fallback = find_face("sans-serif", {c});
        // The fallback is checked again because fontconfig can return a face without the sign.
        // When none has it, the sign is left out.
        if (!fallback || fallback->file == face.file || !face_has(*fallback, c)) continue;
        auto& range = ranges_.emplace_back(std::vector<ImWchar>{static_cast<ImWchar>(c), static_cast<ImWchar>(c), 0});
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.FontNo = fallback->index;
        io.Fonts->AddFontFromFileTTF(fallback->file.c_str(), size_pixels, &merge, range.data());
    }
}

// The order is fixed: pictographs go onto the first font in the atlas and trigger its build, so
// every font must be added before them.
void FontSetup::load(ImGuiIO& io, float size_pixels) {
    add_fonts(io, size_pixels);
    add_pictographs(*io.Fonts, size_pixels);
}

}  // namespace kavelon_desktop
