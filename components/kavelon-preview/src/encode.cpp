/*
 * Encodes RGBA pixels for the preview store, as lossless WebP or as JPEG at one of two qualities.
 * encode_preview checks the buffer and picks the encoder; failures come back as text. Both
 * libraries write into memory of their own, which is copied into a vector and then released.
 */
#include "kavelon_preview/encode.hpp"

#include <turbojpeg.h>
#include <webp/encode.h>

#include <memory>

namespace kavelon_preview::loader {

namespace {

using Encoded = std::expected<std::vector<std::uint8_t>, std::string>;

// The buffer may be larger than needed but not smaller: 100 x 50 pixels need 20000 bytes. The
// encoders read that much without checking again.
bool well_formed(const kavelon_image::Rgba8Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() >= std::size_t{image.width} * image.height * 4;
}

// Lossless at the fastest effort: every level gives back the same pixels,
// and thumbnails are written far more often than they are read.
Encoded encode_webp(const kavelon_image::Rgba8Image& image, const std::function<bool()>& keep_going) {
    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) return std::unexpected("WebP: bad configuration");
    config.exact = 1;  // keep colour under transparent pixels
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return std::unexpected("WebP: bad picture");
    // Keeps the picture in ARGB; the import would otherwise convert it to YUV, which loses colour.
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (keep_going) {
        // The hook is a plain C function pointer and cannot capture, so the question travels in
        // user_data. Answering false makes WebPEncode stop and fail, so a cancelled encode returns
        // an error like any other failure.
        picture.user_data = const_cast<std::function<bool()>*>(&keep_going);
        picture.progress_hook = [](int, const WebPPicture* p) {
            return (*static_cast<const std::function<bool()>*>(p->user_data))() ? 1 : 0;
        };
    }
    // Declared after both init calls, so every return below frees the picture and the writer's
    // memory; the returned vector is copied before that happens.
    struct Cleanup {
        WebPPicture* picture;
        WebPMemoryWriter* writer;
        ~Cleanup() {
            WebPPictureFree(picture);
            WebPMemoryWriterClear(writer);
        }
    } cleanup{&picture, &writer};
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width) * 4) ||
        !WebPEncode(&config, &picture)) {
        return std::unexpected("WebP encoding failed (" + std::to_string(picture.error_code) + ")");
    }
    return std::vector<std::uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace

// Rows must be packed without padding, since the pitch of 0 means width times the pixel size. Any
// channel count but 3 is read as four bytes a pixel, and the caller answers for the buffer's
// length. From quality 95 up colour keeps full resolution; below that it is halved in both
// directions.
Encoded encode_jpeg_pixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned channels,
                           int quality) {
    struct Closer {
        void operator()(void* h) const { tjDestroy(h); }
    };
    std::unique_ptr<void, Closer> handle(tjInitCompress());
    if (!handle) return std::unexpected("no JPEG compressor");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // TJPF_RGBX reads four bytes a pixel and ignores the fourth: the alpha
    // is dropped, not blended.
    const int rc = tjCompress2(handle.get(), pixels, static_cast<int>(width), 0, static_cast<int>(height),
                               channels == 3 ? TJPF_RGB : TJPF_RGBX, &out, &size,
                               quality >= 95 ? TJSAMP_444 : TJSAMP_420, quality, 0);
    // Takes ownership before rc is tested, so a buffer allocated by a failed call is freed too.
    std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, &tjFree);
    if (rc != 0) return std::unexpected(std::string(tjGetErrorStr2(handle.get())));
    return std::vector<std::uint8_t>(out, out + size);
}

Encoded encode_jpeg(const kavelon_image::Rgba8Image& image, int quality) {
    if (!well_formed(image)) return std::unexpected("the image has no pixels to encode");
    return encode_jpeg_pixels(image.pixels.data(), image.width, image.height, 4, quality);
}

Encoded encode_preview(const kavelon_image::Rgba8Image& image, PreviewCacheEncoding encoding) {
    // The null becomes an empty function, so no progress hook is installed.
    return encode_preview(image, encoding, nullptr);
}

Encoded encode_preview(const kavelon_image::Rgba8Image& image, PreviewCacheEncoding encoding,
                       const std::function<bool()>& keep_going) {
    if (!well_formed(image)) return std::unexpected("the image has no pixels to encode");
    switch (encoding) {
        // Only WebP asks keep_going; a JPEG encode, once begun, runs to its end.
        case ENCODING_LOSSLESS_WEBP: return encode_webp(image, keep_going);
        case ENCODING_JPEG_HIGH: return encode_jpeg(image, 95);
        default: return encode_jpeg(image, 85);
    }
}

}  // namespace kavelon_preview::loader
