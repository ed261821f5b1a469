#pragma once
// What a folder chosen in the program's own folder browser is for.

#include <cstdint>

namespace kavelon_app {

enum class BrowserPurpose : std::uint8_t {
    OpenGallery = 0,
    RoutingFolder = 1,
    DemoTourFolder = 2,
    LocalAlbum = 3,
    ReceiveFolder = 4,
};

}  // namespace kavelon_app
