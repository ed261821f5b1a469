#pragma once
// The image pipeline checks and the gallery made from files need the image
// library and the gallery model linked into the desktop program. Until the
// build links them, the files that use them compile to nothing (and the
// headless mode cannot be linked), so the rest of the program still builds.

#if __has_include("kavelon_image/rgba8_image.hpp") && __has_include("kavelon_gallery/gallery.hpp")
#define KAVELON_SELF_TEST_IMAGES_LINKED 1
#else
#define KAVELON_SELF_TEST_IMAGES_LINKED 0
#endif
