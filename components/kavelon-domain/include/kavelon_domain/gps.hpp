#pragma once
// A photo's position in decimal degrees, as read from its EXIF GPS fields.

namespace kavelon_domain {

struct GpsCoordinates {
    double latitude = 0.0;   // -90 to 90, south negative
    double longitude = 0.0;  // -180 to 180, west negative

    friend bool operator==(const GpsCoordinates&, const GpsCoordinates&) = default;
};

}  // namespace kavelon_domain
