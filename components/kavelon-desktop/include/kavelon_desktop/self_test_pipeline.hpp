#pragma once
// The image pipeline checks of the headless self-test: write, decode, scale
// and encode as WebP, edit, export, and read the EXIF data of a fixture.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "kavelon_desktop/self_test.hpp"

namespace kavelon_desktop::pipeline {

// Counts the runs of this process; part of each run's work folder name.
inline std::atomic<std::uint64_t> RUN_ID{0};

inline constexpr std::uint32_t SOURCE_WIDTH = 320;
inline constexpr std::uint32_t SOURCE_HEIGHT = 240;
inline constexpr std::uint32_t PREVIEW_WIDTH = 160;
inline constexpr std::uint32_t PREVIEW_HEIGHT = 120;

// "<root>/fixtures/images/exif-datetime-original.jpg".
std::filesystem::path exif_fixture(const std::filesystem::path& fixture_root);

// Appends five steps, six when the EXIF fixture under `fixture_root` is a
// regular file. The work folder is private to the run and removed after it.
void run(Recorder& recorder, const std::filesystem::path& fixture_root);

}  // namespace kavelon_desktop::pipeline
