/*
 * Makes the edited copy of a photo wholly in memory, then writes it to a temporary beside the
 * target and puts that in place, so a failed decode or encode leaves nothing on disk. `render`
 * takes the format from the target's extension, decodes the source, applies the recipe and
 * encodes. Both public writers share that path and differ in the last step: one commits the
 * temporary, the other places it as a new file and returns the outcome.
 */
#include "kavelon_export/edited_copy.hpp"

#include <png.h>

#include <cstring>
#include <optional>
#include <vector>

#include "kavelon_base/ascii.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_export::routing {

namespace fs = std::filesystem;

namespace {

using kavelon_image::ImageFormat;
using kavelon_image::Rgba8Image;
using Encoded = std::expected<std::vector<std::uint8_t>, std::string>;

struct Extension {
    std::string_view text;
    ImageFormat format;
};

// Lower case and without the dot, as `format_of` compares them. A format listed here may still
// have no encoder, and is then refused by `encode`.
constexpr Extension EXTENSIONS[] = {
    {"jpg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg}, {"jpe", ImageFormat::Jpeg},
    {"jfif", ImageFormat::Jpeg}, {"png", ImageFormat::Png},   {"webp", ImageFormat::WebP},
    {"gif", ImageFormat::Gif},   {"bmp", ImageFormat::Bmp},   {"tif", ImageFormat::Tiff},
    {"tiff", ImageFormat::Tiff},
};

std::expected<ImageFormat, std::string> format_of(const fs::path& target) {
    const std::string ext = kavelon_base::ascii_lower(target.extension().string());
    for (const Extension& known : EXTENSIONS) {
        // The extension carries its dot, so ".jpg" with 4 characters matches "jpg" with 3. The
        // length test must come first: `substr(1)` throws on an empty extension.
        if (ext.size() == known.text.size() + 1 && std::string_view(ext).substr(1) == known.text) return known.format;
    }
    return std::unexpected(std::string("the image format could not be determined from the file extension"));
}

Encoded encode_png(const Rgba8Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without an output buffer this call only works out the length into `size`; the second call
    // fills a buffer of that length. The stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        return std::unexpected(message);
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        return std::unexpected(message);
    }
    out.resize(size);
    return out;
}

// Brings the quality into 1 to 100: 0 becomes 1 and 255 becomes 100.
int effective_quality(std::uint8_t quality) { return quality == 0 ? 1 : (quality > 100 ? 100 : quality); }

Encoded encode(const Rgba8Image& image, ImageFormat format, std::uint8_t quality) {
    switch (format) {
        case ImageFormat::Jpeg: return kavelon_preview::loader::encode_jpeg(image, effective_quality(quality));
        case ImageFormat::Png: return encode_png(image);
        case ImageFormat::WebP:
            return kavelon_preview::loader::encode_preview(image, kavelon_preview::ENCODING_LOSSLESS_WEBP);
        default: break;
    }
    return std::unexpected(std::string("no encoder for this image format"));
}

// The finished bytes of the edited copy; nothing is written.
Encoded render(std::string_view source, const fs::path& target, const kavelon_domain::EditRecipe& recipe,
               std::uint8_t quality) {
    // Settled before the source is opened, so an unknown extension costs no decoding.
    const auto format = format_of(target);
    if (!format) return std::unexpected(format.error());
    auto decoded = kavelon_preview::media_source::open_image(fs::path(source));
    if (!decoded) return std::unexpected(decoded.error().message());
    // Nothing to edit and no alpha to carry: the decoded rows go straight
    // to the encoder, without an RGBA copy of the whole frame.
    if (recipe.is_identity() && *format == ImageFormat::Jpeg &&
        decoded->layout == kavelon_image::PixelLayout::Rgb8 && decoded->width > 0 && decoded->height > 0) {
        return kavelon_preview::loader::encode_jpeg_pixels(decoded->data.get(), decoded->width, decoded->height, 3,
                                                          effective_quality(quality));
    }
    Rgba8Image pixels = kavelon_image::to_rgba8(*decoded);
    // The decoded frame is freed before the recipe builds its own image, so three whole frames are
    // not held at once.
    decoded->data.reset();
    if (!recipe.is_identity()) pixels = Rgba8Image::apply(pixels, recipe);
    return encode(pixels, *format, quality);
}

// Writes and flushes a temporary beside `target`.
std::expected<TempFile, std::string> write_temp(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    auto temp = TempFile::beside(target);
    if (!temp) return std::unexpected(temp.error().message());
    // Each step runs only if the one before succeeded, and the first error is returned. Closing
    // here means a late write error is seen before the file takes the target's name.
    auto written = temp->file().write_all(bytes);
    if (written) written = temp->file().flush();
    if (written) written = temp->file().close();
    if (!written) return std::unexpected(written.error().message());
    return std::move(*temp);
}

}  // namespace

// Puts "_ed" before the last dot: "a/IMG_1.JPG" gives "IMG_1_ed.JPG" and "x.tar.gz" gives
// "x.tar_ed.gz". A leading dot does not start an extension, so ".photo" gives ".photo_ed".
std::string edited_file_name(std::string_view name) {
    const fs::path last = fs::path(name).filename();
    const std::string text = last.string();
    // Not a normal name: kept whole, but never with a folder in it.
    if (text.empty() || text == "." || text == "..") return text + "_ed";
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return text + "_ed";
    return text.substr(0, dot) + "_ed." + text.substr(dot + 1);
}

std::expected<void, std::string> write_edited(std::string_view source, const fs::path& target,
                                              const kavelon_domain::EditRecipe& recipe, std::uint8_t quality) {
    auto bytes = render(source, target, recipe, quality);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto temp = write_temp(target, *bytes);
    if (!temp) return std::unexpected(std::move(temp.error()));
    if (auto placed = temp->commit(); !placed) return std::unexpected(placed.error().message());
    return {};
}

std::expected<Placement, std::string> write_edited_new(std::string_view source, const fs::path& target,
                                                       const kavelon_domain::EditRecipe& recipe,
                                                       std::uint8_t quality) {
    auto bytes = render(source, target, recipe, quality);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto temp = write_temp(target, *bytes);
    if (!temp) return std::unexpected(std::move(temp.error()));
    auto placed = place_new(temp->path(), target);
    if (!placed) return std::unexpected(placed.error().message());
    // Only a file that was really placed is released; with any other outcome the temporary stays
    // in the charge of `TempFile`.
    if (*placed == Placement::Placed) temp->release();
    return *placed;
}

}  // namespace kavelon_export::routing
