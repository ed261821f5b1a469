#pragma once
// Which images the self-tests run on: a folder the user names on the command
// line or in the environment, else the fixtures shipped with the program.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_desktop {

using PathList = std::vector<std::filesystem::path>;

// The folder named by "--self-test-images" (the first one decides) or, when
// the option gives no value, by `env_value`; empty means none.
// `args` includes the program name.
std::optional<std::filesystem::path> self_test_images_path(std::span<const std::string> args,
                                                           std::optional<std::string_view> env_value);
// The same with KAVELON_SELF_TEST_IMAGES from the environment.
std::optional<std::filesystem::path> self_test_images_path(std::span<const std::string> args);

// A name with the extension jpg, jpeg, png or webp in any ASCII case.
bool has_image_extension(const std::filesystem::path& name);

// Entries of one folder with an image extension, whatever their type,
// sorted by path; an unreadable folder gives none.
PathList image_files_in(const std::filesystem::path& folder);

// image_files_in(root / "fixtures" / "images").
PathList fixture_previews(const std::filesystem::path& root);

// The source tree the program was built from.
std::filesystem::path self_test_source_root();
// The folder holding the running executable, if it can be told.
std::optional<std::filesystem::path> executable_dir();

// Fixtures beside the executable, else those of the source tree.
PathList resolve_bundled_self_test_images();

// Appends the images in `folder` and, from depth 0, in its direct
// subfolders; symbolic links are skipped.
void collect_gallery_files(const std::filesystem::path& folder, std::size_t depth, PathList& out);

// The walk of `folder` sorted by path, or the shipped fixtures when there is
// no folder or it holds no images.
PathList resolve_window_self_test_images(const std::optional<std::filesystem::path>& folder);

// The headless choice: the named folder's own images, else the fixtures.
PathList resolve_headless_self_test_images(const std::optional<std::filesystem::path>& folder);

// The line printed on standard error when a mode found no images.
inline constexpr std::string_view NO_SELF_TEST_IMAGES_MESSAGE =
    "Kavelon: не найдены изображения для self-test; укажите --self-test-images <каталог>\n";

}  // namespace kavelon_desktop
