/*
 * Gives the tag numbers used in field lookups and a compile-time capable test, is_read, that
 * decides which entries of a directory are converted and stored. A tag that is looked up but not
 * listed in is_read would never be found.
 */
#pragma once
// The EXIF tags this program reads, by directory. A block's reader keeps
// these and nothing else: no maker note, no thumbnail.

#include <algorithm>
#include <array>
#include <cstdint>

#include "kavelon_image/exif_data.hpp"

namespace kavelon_image::exif_tags {

// Primary image directory.
constexpr std::uint16_t ImageWidth = 0x0100, ImageLength = 0x0101, Make = 0x010F, Model = 0x0110,
                        Orientation = 0x0112, XResolution = 0x011A, ResolutionUnit = 0x0128, DateTime = 0x0132,
                        ExifPointer = 0x8769, GpsPointer = 0x8825;
// Exif directory.
constexpr std::uint16_t ExposureTime = 0x829A, FNumber = 0x829D, PhotographicSensitivity = 0x8827,
                        IsoSpeed = 0x8833, DateTimeOriginal = 0x9003, FocalLength = 0x920A,
                        PixelXDimension = 0xA002, PixelYDimension = 0xA003, LensModel = 0xA434;
// GPS directory.
constexpr std::uint16_t GpsLatitudeRef = 0x0001, GpsLatitude = 0x0002, GpsLongitudeRef = 0x0003,
                        GpsLongitude = 0x0004;

// The directory is part of the question because tag numbers have meaning only within one: 0x0001
// is accepted for Gps and refused for Primary.
constexpr bool is_read(ExifDirectory directory, std::uint16_t tag) {
    // ExifPointer and GpsPointer are left out: the reader follows them to the sub-directories and
    // does not store them as fields.
    constexpr std::array primary{ImageWidth, ImageLength, Make, Model, Orientation, XResolution, ResolutionUnit,
                                 DateTime};
    constexpr std::array exif{ExposureTime, FNumber, PhotographicSensitivity, IsoSpeed, DateTimeOriginal,
                              FocalLength, PixelXDimension, PixelYDimension, LensModel};
    constexpr std::array gps{GpsLatitudeRef, GpsLatitude, GpsLongitudeRef, GpsLongitude};
    switch (directory) {
        case ExifDirectory::Primary: return std::find(primary.begin(), primary.end(), tag) != primary.end();
        case ExifDirectory::Exif: return std::find(exif.begin(), exif.end(), tag) != exif.end();
        case ExifDirectory::Gps: return std::find(gps.begin(), gps.end(), tag) != gps.end();
    }
    // Reached only for a directory value that matches no case.
    return false;
}

}  // namespace kavelon_image::exif_tags
