/*
 * Pins the numeric values of DateSource and checks that TakenAt and GpsCoordinates behave as plain
 * values: copyable as raw bytes, compared field by field, and with a fixed default for TakenAt.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "kavelon_domain/gps.hpp"
#include "kavelon_domain/taken_at.hpp"

namespace {

using kavelon_domain::DateSource;
using kavelon_domain::GpsCoordinates;
using kavelon_domain::TakenAt;
using kavelon_domain::Timestamp;

TEST(TakenAt, SourceValuesKeepTheirOrder) {
    // Other code names "the first kind"; the order is part of the type.
    EXPECT_EQ(static_cast<int>(DateSource::DateTimeOriginal), 0);
    EXPECT_EQ(static_cast<int>(DateSource::DateTime), 1);
    EXPECT_EQ(static_cast<int>(DateSource::DiskCreated), 2);
    EXPECT_EQ(static_cast<int>(DateSource::DiskModified), 3);
    EXPECT_EQ(static_cast<int>(DateSource::FileCreated), 4);
    EXPECT_EQ(static_cast<int>(DateSource::FileModified), 5);
}

TEST(TakenAt, PlainValueComparedByTimeAndSource) {
    static_assert(std::is_trivially_copyable_v<TakenAt>);
    static_assert(std::is_trivially_copyable_v<GpsCoordinates>);
    const TakenAt a{Timestamp(86400), DateSource::DateTime};
    // The outer parentheses keep the macro from splitting the braced initialiser at its comma.
    EXPECT_EQ(a, (TakenAt{Timestamp(86400), DateSource::DateTime}));
    EXPECT_NE(a, (TakenAt{Timestamp(86400), DateSource::FileCreated}));
    EXPECT_NE(a, (TakenAt{Timestamp(86401), DateSource::DateTime}));
    // 86400 seconds is exactly one day after the epoch, so the day number is 1.
    EXPECT_EQ(a.timestamp.unix_day(), 1);
    const TakenAt fallback{};
    EXPECT_EQ(fallback.timestamp.seconds, 0);
    EXPECT_EQ(fallback.source, DateSource::FileModified);
}

TEST(GpsCoordinates, ComparedByBothAxes) {
    // Both numbers have exact binary forms, so equality needs no tolerance.
    EXPECT_EQ((GpsCoordinates{-55.75, 37.5}), (GpsCoordinates{-55.75, 37.5}));
    EXPECT_NE((GpsCoordinates{-55.75, 37.5}), (GpsCoordinates{55.75, 37.5}));
}

}  // namespace
