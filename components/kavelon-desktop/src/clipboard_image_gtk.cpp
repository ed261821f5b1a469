// Runs on the GTK thread, like every other GTK call of the program.

#include <gtk/gtk.h>

#include <limits>

#include "kavelon_desktop/clipboard_image.hpp"

namespace kavelon_desktop {

bool copy_image_to_clipboard(GtkFileDialogs& gtk, std::uint32_t width, std::uint32_t height,
                             std::vector<std::uint8_t> rgba) {
    constexpr std::uint32_t LIMIT = std::numeric_limits<int>::max() / 4;
    if (width == 0 || height == 0 || width > LIMIT || height > LIMIT || rgba.size() / 4 / width < height) return false;
    return gtk.post([width, height, rgba = std::move(rgba)]() mutable {
        // The pixbuf owns the pixels and frees them with itself.
        auto* pixels = new std::vector<std::uint8_t>(std::move(rgba));
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
            pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(height),
            static_cast<int>(width * 4), [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
            pixels);
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pixbuf);
        g_object_unref(pixbuf);
    });
}

}  // namespace kavelon_desktop
