#pragma once
// The single checks of the image pipeline self-test, on the state they hand
// from one to the next; run() calls them in order.

#include <filesystem>
#include <optional>
#include <string>

#include "kavelon_desktop/self_test.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_desktop::pipeline {

struct WorkFolder {
    std::optional<std::filesystem::path> path;  // absent when it could not be made
    std::string error;                          // why it could not be made

    // A fresh private folder "kavelon-self-test-<pid>-<run>-XXXXXX" in the
    // temporary folder, made by mkdtemp so nothing planted there is used.
    static WorkFolder create(std::uint64_t run_id);
    // Removes the folder with its content; failures are ignored.
    void remove() const;

    // A file in the folder; without a folder, nothing.
    std::optional<std::filesystem::path> file(std::string_view name) const;
};

struct State {
    WorkFolder work;
    std::optional<kavelon_image::Rgba8Image> decoded;
    std::optional<kavelon_image::Rgba8Image> edited;
};

StepResult write_test_image(State& state);
StepResult decode_test_image(State& state);
StepResult build_preview(State& state);
StepResult apply_recipe(State& state);
StepResult export_edited(State& state);
StepResult read_exif(const std::filesystem::path& fixture);

}  // namespace kavelon_desktop::pipeline
