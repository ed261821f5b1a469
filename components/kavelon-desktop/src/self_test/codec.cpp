
/*
 * Writes and reads the self-test's images, taking the format from the file name's extension in
 * both directions. `save` checks the channels, the size and the buffer length, encodes losslessly
 * as PNG or WebP and writes the file atomically. `open` requires the content to agree with the
 * extension and then decodes it to RGBA. The encoders repeat none of the checks in `save`, so they
 * must run after them. Failures come back as text.
 */
#include "self_test/codec.hpp"

#include <png.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/atomic_file.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/metadata.hpp"

namespace kavelon_desktop::self_test_codec {

namespace fs = std::filesystem;
using kavelon_image::ImageFormat;

namespace {

// Far above any self-test image, far below what would hurt.
constexpr std::size_t MAX_READ_BYTES = std::size_t{256} << 20;

// Only the last extension counts, in either case: `a.webp.PNG` is a PNG. JPEG is recognised here
// so that it can be read, though `save` has no encoder for it.
std::optional<ImageFormat> format_from_name(const fs::path& path) {
    const std::string ext = kavelon_base::ascii_lower(path.extension().string());
    if (ext == ".png") return ImageFormat::Png;
    if (ext == ".webp") return ImageFormat::WebP;
    if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::Jpeg;
    return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Png: return "PNG";
        case ImageFormat::WebP: return "WebP";
        case ImageFormat::Gif: return "GIF";
        case ImageFormat::Bmp: return "BMP";
        case ImageFormat::Tiff: return "TIFF";
        case ImageFormat::Unknown: break;
    }
    return "unknown";
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 unsigned channels,
                                                                 std::span<const std::uint8_t> pixels) {
    png_image image;
    // libpng's simplified interface expects the structure zeroed before its version and format are
    // set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first pass has no output buffer and only works out the size; the second one writes. The
    // zero just after the pixels is the row stride and means tightly packed rows, which is the
    // layout `save` checks for.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        // The text lives inside `image`, so it is copied before the structure is released.
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(fmt::format("PNG encoding failed: {}", message));
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(fmt::format("PNG encoding failed: {}", message));
    }
    // The second pass stores the number of bytes really written in `size`, and the vector is cut
    // to that.
    out.resize(size);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_webp(std::uint32_t width, std::uint32_t height,
                                                                  unsigned channels,
                                                                  std::span<const std::uint8_t> pixels) {
    std::uint8_t* output = nullptr;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // The stride is in bytes: a row of 100 pixels takes 400 with alpha and 300 without. At the
    // largest width `save` allows, 16383 * 4 = 65532 still fits an `int`.
    const std::size_t size = channels == 4
                                 ? WebPEncodeLosslessRGBA(pixels.data(), w, h, w * 4, &output)
                                 : WebPEncodeLosslessRGB(pixels.data(), w, h, w * 3, &output);
    // The buffer was allocated by libwebp and has to go back through `WebPFree`. Taking ownership
    // before the check also releases it if the copy into the vector throws.
    std::unique_ptr<std::uint8_t, void (*)(void*)> owned(output, WebPFree);
    if (size == 0 || output == nullptr) return std::unexpected(std::string("WebP encoding failed"));
    return std::vector<std::uint8_t>(output, output + size);
}

}  // namespace

std::expected<void, std::string> save(const fs::path& path, std::uint32_t width, std::uint32_t height,
                                      unsigned channels, std::span<const std::uint8_t> pixels) {
    if (channels != 3 && channels != 4) return std::unexpected(std::string("unsupported channel count"));
    // 16383 is the longest side WebP can store. PNG is held to the same limit, so a size does not
    // depend on the extension.
    if (width == 0 || height == 0 || width > 16383 || height > 16383) {
        return std::unexpected(fmt::format("unsupported image size {}x{}", width, height));
    }
    // The encoders receive a bare pointer, so a shorter buffer would be read past its end. A
    // 100x50 RGB image needs exactly 100 * 50 * 3 = 15000 bytes.
    if (pixels.size() != std::size_t{width} * height * channels) {
        return std::unexpected(std::string("pixel buffer does not match the image size"));
    }
    const auto format = format_from_name(path);
    if (!format) return std::unexpected(std::string("the image format cannot be told from the file name"));
    // Starts out as a success with no bytes, so each case below must either assign it or return.
    std::expected<std::vector<std::uint8_t>, std::string> encoded;
    switch (*format) {
        case ImageFormat::Png: encoded = encode_png(width, height, channels, pixels); break;
        case ImageFormat::WebP: encoded = encode_webp(width, height, channels, pixels); break;
        default: return std::unexpected(fmt::format("no {} encoder", format_name(*format)));
    }
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    return kavelon_base::write_file_atomic(path, std::as_bytes(std::span(*encoded)));
}

std::expected<kavelon_image::Rgba8Image, std::string> open(const fs::path& path) {
    const auto format = format_from_name(path);
    if (!format) return std::unexpected(std::string("the image format cannot be told from the file name"));
    auto bytes = kavelon_image::metadata::read_file_head(path, MAX_READ_BYTES);
    if (!bytes) return std::unexpected(bytes.error().message());
    const ImageFormat found = kavelon_image::guess_format(*bytes);
    // The format is guessed from the bytes, so PNG data stored as `x.webp` is an error here even
    // though it could be decoded.
    if (found != *format) {
        return std::unexpected(
            fmt::format("the file holds {} data, not {}", format_name(found), format_name(*format)));
    }
    auto frame = kavelon_image::decode_image(*bytes);
    if (!frame) return std::unexpected(frame.error().message());
    // The result has four channels even for a file saved with three, so it cannot be compared byte
    // for byte with an RGB source.
    return kavelon_image::to_rgba8(*frame);
}

}  // namespace kavelon_desktop::self_test_codec

