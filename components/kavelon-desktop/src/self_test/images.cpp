/*
 * Decides which image files a self-test runs on. A folder named on the command line or in the
 * environment is tried first; if it yields no images, the fixtures beside the executable are used,
 * then those of the source tree. Errors while listing a folder are not reported: they only shorten
 * the list, which moves the choice on to the next source.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_desktop/self_test_images.hpp"

namespace kavelon_desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view IMAGES_OPTION = "--self-test-images";

std::optional<fs::path> named_folder(std::string_view value) {
    if (value.empty()) return std::nullopt;
    return fs::path(std::string(value));
}

}  // namespace

// The first occurrence of the option decides, and the environment value counts only when the
// option gives no value at all. An empty value, as in "--self-test-images=", yields nothing
// without asking the environment.
std::optional<fs::path> self_test_images_path(std::span<const std::string> args,
                                              std::optional<std::string_view> env_value) {
    // Index 0 is skipped because it holds the program name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == IMAGES_OPTION) {
            if (i + 1 < args.size()) return named_folder(args[i + 1]);
            // The option came last with no value after it, so the environment value is used.
            break;
        }
        // The length check keeps the index for '=' in range. The option has 18 characters, so the
        // value starts at index 19.
        if (arg.starts_with(IMAGES_OPTION) && arg.size() > IMAGES_OPTION.size() &&
            arg[IMAGES_OPTION.size()] == '=') {
            return named_folder(arg.substr(IMAGES_OPTION.size() + 1));
        }
    }
    return env_value ? named_folder(*env_value) : std::nullopt;
}

std::optional<fs::path> self_test_images_path(std::span<const std::string> args) {
    const char* env = std::getenv("KAVELON_SELF_TEST_IMAGES");
    return self_test_images_path(args, env ? std::optional<std::string_view>(env) : std::nullopt);
}

bool has_image_extension(const fs::path& name) {
    const std::string file = name.filename().native();
    const auto dot = file.rfind('.');
    // ".jpg" alone is a hidden file without an extension; ".." is no name.
    if (dot == std::string::npos || dot == 0 || file == "..") return false;
    const std::string_view ext = std::string_view(file).substr(dot + 1);
    if (ext.empty() || !kavelon_base::is_valid_utf8(ext)) return false;
    constexpr std::array<std::string_view, 4> accepted = {"jpg", "jpeg", "png", "webp"};
    return std::ranges::any_of(accepted, [ext](std::string_view a) { return kavelon_base::ascii_iequals(ext, a); });
}

PathList image_files_in(const fs::path& folder) {
    PathList out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (has_image_extension(path)) out.push_back(folder / path.filename());
    }
    // Directory order is unspecified; sorting makes each run see the frames in the same order.
    std::ranges::sort(out);
    return out;
}

PathList fixture_previews(const fs::path& root) { return image_files_in(root / "fixtures" / "images"); }

// The source tree's root is compiled in: a compiler cache may hand the
// compiler relative file names, so the file's own name cannot tell it.
fs::path self_test_source_root() { return fs::path(KAVELON_SOURCE_ROOT); }

// Reads the Linux link to the running program; where that fails, the caller goes straight to the
// source tree.
std::optional<fs::path> executable_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

PathList resolve_bundled_self_test_images() {
    if (const auto dir = executable_dir()) {
        PathList beside = fixture_previews(*dir);
        if (!beside.empty()) return beside;
    }
    return fixture_previews(self_test_source_root());
}

// Looks into the folder and its direct subfolders, no deeper: depth 0 descends once and depth 1
// skips directories. The result is appended unsorted, so the caller sorts.
void collect_gallery_files(const fs::path& folder, std::size_t depth, PathList& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        // The status of the entry itself is read, not of a link's target, so that links can be
        // recognised and left out. Its separate error code lets one unreadable entry be skipped
        // without ending the listing.
        fs::file_status status = entry.symlink_status(type_ec);
        if (type_ec) continue;
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            if (depth == 0) collect_gallery_files(entry.path(), 1, out);
            continue;
        }
        if (has_image_extension(entry.path())) out.push_back(entry.path());
    }
}

PathList resolve_window_self_test_images(const std::optional<fs::path>& folder) {
    if (folder) {
        PathList found;
        collect_gallery_files(*folder, 0, found);
        std::ranges::sort(found);
        if (!found.empty()) return found;
    }
    return resolve_bundled_self_test_images();
}

// Unlike the window variant, this one does not look into subfolders.
PathList resolve_headless_self_test_images(const std::optional<fs::path>& folder) {
    if (folder) {
        PathList own = image_files_in(*folder);
        if (!own.empty()) return own;
    }
    return resolve_bundled_self_test_images();
}

}  // namespace kavelon_desktop
