/*
 * Puts a small RGBA picture on the clipboard of an X server started for the test, reads it back
 * through GTK and compares size and bytes. A second test checks that pixel data not fitting the
 * stated size is turned down. The read-back is posted to the GTK object, and the test blocks on a
 * future until the posted code has answered.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>
#include <vector>

#include "kavelon_desktop/clipboard_image.hpp"
#include "xvfb.hpp"

namespace {

struct Pasted {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows packed, 4 bytes a pixel
};

// Reads the clipboard back through GTK as another program would.
std::optional<Pasted> paste(kavelon_desktop::GtkFileDialogs& gtk) {
    // A promise cannot be copied; held by a shared pointer, it leaves the lambda that captures it
    // copyable.
    auto answer = std::make_shared<std::promise<std::optional<Pasted>>>();
    auto result = answer->get_future();
    gtk.post([answer] {
        GdkPixbuf* image = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (!image) return answer->set_value(std::nullopt);
        Pasted p{gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), {}};
        // Rows may be padded, so a row starts at y * stride and not at y * width * channels: 3
        // pixels of 3 channels fill 9 bytes, yet the stride may be 12.
        const int stride = gdk_pixbuf_get_rowstride(image);
        const int channels = gdk_pixbuf_get_n_channels(image);
        const guchar* pixels = gdk_pixbuf_get_pixels(image);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const guchar* px = pixels + y * stride + x * channels;
                // A picture without alpha has 3 channels and px[3] would belong to the next pixel,
                // so 255 is filled in; the opaque source then compares equal either way.
                p.rgba.insert(p.rgba.end(), {px[0], px[1], px[2], channels == 4 ? px[3] : guchar{255}});
            }
        }
        g_object_unref(image);
        answer->set_value(std::move(p));
    });
    return result.get();
}

TEST(ClipboardImage, AnImagePutOnTheClipboardIsPastedBackWhole) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    kavelon_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.display()) << "Xvfb did not start";
    kavelon_test::use_for_gtk(xvfb);
    kavelon_desktop::GtkFileDialogs gtk;
    // 3 × 2 with distinct opaque pixels: no row padding or channel swap hides.
    const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                         10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
    ASSERT_TRUE(kavelon_desktop::copy_image_to_clipboard(gtk, 3, 2, rgba));
    const auto pasted = paste(gtk);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->width, 3);
    EXPECT_EQ(pasted->height, 2);
    EXPECT_EQ(pasted->rgba, rgba);
}

TEST(ClipboardImage, PixelsShortOfTheSizeAreRefusedBeforeGtk) {
    kavelon_desktop::GtkFileDialogs gtk;  // never started: nothing reaches it
    // 3 × 2 pixels need 24 bytes, so 23 is one short. In the next line the empty buffer does match
    // 0 × 2, and the zero width alone is the reason to refuse.
    EXPECT_FALSE(kavelon_desktop::copy_image_to_clipboard(gtk, 3, 2, std::vector<std::uint8_t>(23)));
    EXPECT_FALSE(kavelon_desktop::copy_image_to_clipboard(gtk, 0, 2, {}));
}

}  // namespace
