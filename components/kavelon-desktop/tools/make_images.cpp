// Writes the program's logo, the support QR picture and the small test
// images under fixtures/images.
// Usage: kavelon-make-images <source root>

#include <png.h>
#include <qrencode.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kavelon_app/embedded.hpp"
#include "kavelon_base/atomic_file.hpp"

namespace {

// Pixels are stored row by row from the top, four bytes each, with no padding, so pixel (x, y)
// starts at (y * width + x) * 4. The encoders rely on rgba holding exactly width * height * 4
// bytes.
struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;
};

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    auto done = kavelon_base::write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!done) std::fprintf(stderr, "%s: %s\n", path.c_str(), done.error().c_str());
    return done.has_value();
}

// Errors inside libpng jump back to the setjmp below, which frees both structs and returns an
// empty vector.
std::vector<std::uint8_t> encode_png(const Image& img) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The callback cannot capture anything, because libpng takes a plain function pointer; the
    // output vector travels as the io pointer instead.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(img.rgba.data() + static_cast<std::size_t>(y) * img.width * 4));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The pitch of 0 means tightly packed rows, and alpha is dropped because JPEG has none. Starting
// with a null buffer makes TurboJPEG allocate it, so tjFree must release it. A failed compression
// yields an empty vector.
std::vector<std::uint8_t> encode_jpeg(const Image& img, int quality) {
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &buf, &size, TJSAMP_420,
                               quality, TJFLAG_ACCURATEDCT);
    std::vector<std::uint8_t> out;
    if (rc == 0) out.assign(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

// The stride is in bytes, hence width * 4. WebP reports failure as size 0, which gives an empty
// vector.
std::vector<std::uint8_t> encode_webp(const Image& img) {
    std::uint8_t* buf = nullptr;
    const std::size_t size = WebPEncodeRGBA(img.rgba.data(), img.width, img.height, img.width * 4, 80.0f, &buf);
    std::vector<std::uint8_t> out(buf, buf + size);
    WebPFree(buf);
    return out;
}

// Low byte first, as the "II" header in exif_app1 promises: 0x8769 is stored as 69 87.
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& v, unsigned x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// An APP1 segment whose little-endian TIFF holds IFD0 with only the Exif
// pointer, and an Exif IFD with only DateTimeOriginal.
std::vector<std::uint8_t> exif_app1(const char* date_time) {
    // Offsets inside this block count from its first byte, not from the start of the segment or
    // the JPEG.
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
    put32(tiff, 8);
    // IFD0 at 8: one entry, then the next-IFD link.
    put16(tiff, 1);
    put16(tiff, 0x8769);
    put16(tiff, 4);  // LONG
    put32(tiff, 1);
    // IFD0 starts at 8 and takes 2 bytes of count, 12 of entry and 4 of link: 8 + 18 = 26. Adding
    // an entry shifts this offset and the value offset below.
    put32(tiff, 26);  // Exif IFD offset
    put32(tiff, 0);
    // Exif IFD at 26.
    put16(tiff, 1);
    put16(tiff, 0x9003);
    put16(tiff, 2);  // ASCII
    put32(tiff, 20);
    // Twenty bytes do not fit the entry's four-byte value field, so it holds an offset: 26 + 18 =
    // 44.
    put32(tiff, 44);  // value offset
    put32(tiff, 0);
    // Value at 44: 19 characters and the terminating zero.
    for (int i = 0; i < 19; ++i) tiff.push_back(static_cast<std::uint8_t>(date_time[i]));
    // Completes the 20 bytes declared in the entry. The loop above reads exactly 19 characters, so
    // date_time must have at least that many.
    tiff.push_back(0);

    std::vector<std::uint8_t> seg = {0xFF, 0xE1};
    // The length counts its own two bytes and the six-byte Exif header but not the marker: 2 + 6 +
    // 64 = 72. It is written high byte first, as JPEG requires, unlike the TIFF data inside.
    const unsigned length = static_cast<unsigned>(2 + 6 + tiff.size());
    seg.push_back((length >> 8) & 0xFF);
    seg.push_back(length & 0xFF);
    // The explicit length keeps the two zero bytes; without it the string would end after "Exif".
    for (char c : std::string("Exif\0\0", 6)) seg.push_back(static_cast<std::uint8_t>(c));
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    return seg;
}

// After SOI and the JFIF APP0 segment.
std::vector<std::uint8_t> with_segment(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& seg) {
    std::size_t at = 2;
    // The length field at bytes 4 and 5 includes itself, so the segment ends at 4 + length; a
    // length of 16 puts the insertion at byte 20. Without an APP0 the new segment goes straight
    // after SOI.
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), seg.begin(), seg.end());
    return jpeg;
}

// A small scene: sky gradient, a sun and a hill, so decoders and hashes have
// structure to work on.
Image scene(int width, int height, double phase, bool alpha) {
    Image img{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel centres scaled to between 0 and 1, so the same scene fits any size.
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            double r = 70 + 120 * v, g = 130 + 80 * v, b = 220 - 60 * v;
            // Measured in scaled units, so the sun is an ellipse when width and height differ. At
            // phase 3.0 its centre is at u = 1.02, just past the right edge.
            const double sun = std::hypot(u - 0.72 - 0.1 * phase, v - 0.3);
            if (sun < 0.14) r = 250, g = 210, b = 90;
            // v grows downwards, so the hill fills everything below this curve, and being tested
            // last it covers the sun.
            const double hill = 0.7 + 0.12 * std::sin(u * 6.0 + phase);
            if (v > hill) r = 40 + 60 * u, g = 120, b = 50;
            auto* p = &img.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            // Opacity falls from nearly 255 at the left edge to about 55 at the right.
            p[3] = alpha ? static_cast<std::uint8_t>(255 - 200 * u) : 255;
        }
    }
    return img;
}

// The logo: a rounded square in a teal-to-blue gradient with a white lens
// ring around a six-bladed aperture, 4×4 supersampled.
Image logo() {
    constexpr int N = 512;
    Image img{N, N, std::vector<std::uint8_t>(N * N * 4)};
    const double c = N / 2.0;
    auto inside_square = [&](double x, double y) {
        const double m = 24, r = 104;
        // Zero along the straight part, from 128 to 384, and otherwise the distance past the
        // centre of the nearest corner circle. At (24, 24) both distances are 104, so the squared
        // sum exceeds r * r and the corner is cut off.
        const double dx = std::max({m + r - x, 0.0, x - (N - m - r)});
        const double dy = std::max({m + r - y, 0.0, y - (N - m - r)});
        return x >= m && x <= N - m && y >= m && y <= N - m && dx * dx + dy * dy <= r * r;
    };
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    // A sample outside adds neither colour nor coverage, which leaves the
                    // surroundings transparent and the rim smooth.
                    if (!inside_square(px, py)) continue;
                    const double t = (px + py) / (2.0 * N);
                    double r = 18 + 20 * t, g = 150 - 70 * t, b = 160 + 70 * t;
                    const double d = std::hypot(px - c, py - c);
                    const double angle = std::atan2(py - c, px - c);
                    // Between radius 118 and 132 neither branch applies, so the gradient shows as
                    // a gap between aperture and ring.
                    if (d >= 132 && d <= 168) {
                        r = g = b = 250;
                    } else if (d < 118) {
                        // Six blades: the distance to the hexagonal opening
                        // decides blade or hole.
                        const double sector = std::fmod(angle + M_PI + M_PI / 6, M_PI / 3) - M_PI / 6;
                        // Distance from the centre to the hexagon's edge in this direction: 52 at
                        // the middle of a side, about 60 at a corner, where sector reaches 30
                        // degrees.
                        const double hex = 52 / std::cos(sector);
                        // The added twist grows from 0 at the centre to 0.35 radians at the rim,
                        // which curves the blade edges. Adding M_PI keeps the fmod argument from
                        // going negative.
                        const double blade = std::fmod(angle + M_PI + 0.35 * (d / 118), M_PI / 3);
                        if (d > hex) {
                            const double shade = blade < M_PI / 6 ? 235 : 205;
                            r = g = b = shade;
                        } else {
                            r = 12, g = 40, b = 70;
                        }
                    }
                    acc[0] += r, acc[1] += g, acc[2] += b, acc[3] += 255;
                }
            }
            auto* p = &img.rgba[(static_cast<std::size_t>(y) * N + x) * 4];
            const double a = acc[3] / 16;
            // Colour is averaged over the covered samples only, since acc[3] / 255 is their
            // number, while alpha averages over all 16. With 4 covered, colour is divided by 4 and
            // alpha becomes 63, so edge pixels keep their full colour. The test for a > 0 avoids
            // dividing by zero.
            for (int k = 0; k < 3; ++k) p[k] = a > 0 ? static_cast<std::uint8_t>(acc[k] / (acc[3] / 255)) : 0;
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    return img;
}

// The donation address as a QR code, black on white with the standard
// quiet zone of four modules, filling a square of `size` pixels.
Image support_qr(int size) {
    const std::string address(kavelon_app::embedded::DONATION_ADDRESS);
    // Version 0 lets the library choose the smallest symbol that fits; the final 1 keeps upper and
    // lower case distinct.
    QRcode* code = QRcode_encodeString(address.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // Starts as opaque white, so only dark modules need drawing.
    Image img{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 255)};
    if (code == nullptr) return img;
    const int modules = code->width + 8;
    // Whole pixels per module keep all modules equal; the remainder widens the margin. A code 29
    // modules wide gives 820 / 37 = 22 pixels each and a margin of 91, above the 88 that four
    // modules need.
    const int scale = size / modules;
    const int margin = (size - scale * code->width) / 2;
    for (int y = 0; y < code->width * scale; ++y) {
        for (int x = 0; x < code->width * scale; ++x) {
            // Only the lowest bit of each byte tells dark from light; the other bits describe the
            // module's role.
            if ((code->data[(y / scale) * code->width + x / scale] & 1) == 0) continue;
            std::uint8_t* px = &img.rgba[(static_cast<std::size_t>(margin + y) * size + margin + x) * 4];
            px[0] = px[1] = px[2] = 0;
        }
    }
    QRcode_free(code);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <source root>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto images = root / "fixtures" / "images";
    std::filesystem::create_directories(images);
    bool ok = true;
    // &= does not short-circuit, so a failed write still lets the remaining pictures be made, and
    // the exit code reports it at the end.
    ok &= write(root / "components" / "kavelon-app" / "assets" / "kavelon-logo.png", encode_png(logo()));
    ok &= write(root / "components" / "kavelon-app" / "assets" / "about-qr.png", encode_png(support_qr(820)));
    ok &= write(images / "scene.jpg", encode_jpeg(scene(96, 64, 0.0, false), 90));
    ok &= write(images / "scene.png", encode_png(scene(64, 48, 1.0, true)));
    ok &= write(images / "scene.webp", encode_webp(scene(80, 60, 2.0, false)));
    ok &= write(images / "exif-datetime-original.jpg",
                with_segment(encode_jpeg(scene(64, 96, 3.0, false), 90), exif_app1("2024:05:17 14:32:09")));
    return ok ? 0 : 1;
}
