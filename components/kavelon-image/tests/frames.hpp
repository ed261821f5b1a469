/*
 * Makes small RGBA images, filled evenly, pixel by pixel or with repeatable noise, and offers
 * helpers to read and compare them. Pixels are stored row by row, four bytes each, without
 * padding. single_and_parallel runs the same work under both thread settings so a test can compare
 * the results.
 */
#pragma once
// Small frames for the pixel tests.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>

#include "edit/row_pool.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::test {

struct Px {
    std::uint8_t r, g, b, a;
};

// Widening to size_t before multiplying keeps w * h * 4 from wrapping at 32 bits.
inline Rgba8Image solid(std::uint32_t w, std::uint32_t h, Px p) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    img.pixels.reserve(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) img.pixels.insert(img.pixels.end(), {p.r, p.g, p.b, p.a});
    return img;
}

// Pixels are listed row by row. The list alone sets the buffer size, so it must hold exactly w * h
// entries.
inline Rgba8Image from_pixels(std::uint32_t w, std::uint32_t h, std::initializer_list<Px> px) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    // Filled in place: growing the buffer pixel by pixel trips GCC's
    // Release-build overflow warnings.
    img.pixels.resize(px.size() * 4);
    std::size_t i = 0;
    for (const Px& p : px) {
        img.pixels[i++] = p.r;
        img.pixels[i++] = p.g;
        img.pixels[i++] = p.b;
        img.pixels[i++] = p.a;
    }
    return img;
}

// Deterministic noise with varied alpha, big enough to be split over threads.
inline Rgba8Image pattern(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t{w} * h * 4);
    // Unsigned arithmetic wraps by definition, so a seed gives the same image on every platform.
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        const std::size_t x = i % w, y = i / w;
        s = s * 1664525u + 1013904223u;
        const auto noise = static_cast<std::uint8_t>(s >> 24);
        // Half ramp, half noise: at most 127 + 127 = 254, which fits a byte. A width of 1 divides
        // by 1 instead of 0.
        img.pixels[i * 4 + 0] = static_cast<std::uint8_t>((x * 255) / (w > 1 ? w - 1 : 1) / 2 + noise / 2);
        img.pixels[i * 4 + 1] = static_cast<std::uint8_t>((y * 255) / (h > 1 ? h - 1 : 1));
        img.pixels[i * 4 + 2] = noise;
        img.pixels[i * 4 + 3] = static_cast<std::uint8_t>(s >> 8);
    }
    return img;
}

// Coordinates are not checked; x and y must lie inside the image.
inline Px at(const Rgba8Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline bool operator==(const Px& a, const Px& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Alpha is every fourth byte, starting at index 3. Colour differences are ignored.
inline bool alpha_equal(const Rgba8Image& a, const Rgba8Image& b) {
    if (a.pixels.size() != b.pixels.size()) return false;
    for (std::size_t i = 3; i < a.pixels.size(); i += 4)
        if (a.pixels[i] != b.pixels[i]) return false;
    return true;
}

// Runs f once on one thread and once on all, and returns both results.
template <class F>
auto single_and_parallel(F f) {
    // The limit is shared state and f runs twice, so f must start from the same input each time.
    rows::set_thread_limit(1);
    auto single = f();
    rows::set_thread_limit(0);
    auto parallel = f();
    return std::pair{single, parallel};
}

}  // namespace kavelon_image::test

namespace kavelon_image::test {
// Cast to int because an 8-bit value would print as a character. It sits in Px's namespace so that
// GoogleTest finds it.
inline void PrintTo(const Px& p, std::ostream* os) {
    *os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}
}  // namespace kavelon_image::test
