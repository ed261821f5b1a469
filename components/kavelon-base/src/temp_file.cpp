/*
 * Makes a randomly named file in the target's folder and later either renames it onto the target
 * or deletes it. The caller gets it from beside, writes through its file, then calls commit. The
 * owned_ flag records whether the destructor still has a file to remove.
 */
#include "kavelon_base/temp_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

namespace kavelon_base {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 100;

std::error_code last_error() { return {errno, std::generic_category()}; }

// ".kavelon-" and eight random letters and digits, ".part": 22 bytes.
std::expected<std::string, std::error_code> random_name() {
    std::array<unsigned char, 8> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return std::unexpected(last_error());
    }
    std::string name = ".kavelon-";
    // Maps a byte onto the 36 characters: 40 % 36 = 4 gives 'e'. The slight bias is harmless, as
    // O_EXCL detects a name already taken.
    for (const unsigned char b : bytes) name += kLetters[b % kLetters.size()];
    return name + ".part";
}

}  // namespace

std::expected<OpenTemp, std::error_code> open_temp_in(const fs::path& folder, unsigned mode) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto name = random_name();
        if (!name) return std::unexpected(name.error());
        fs::path path = folder / *name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return OpenTemp{fd, std::move(path)};
        // Only a taken name is worth another try with new letters; other errors are returned at
        // once.
        if (errno != EEXIST) return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::expected<TempFile, std::error_code> TempFile::beside(const fs::path& final_path, unsigned mode) {
    // A bare "a.txt" has no parent, hence the current folder. Staying in the target's folder
    // matters because rename does not work across file systems.
    const fs::path folder = final_path.has_parent_path() ? final_path.parent_path() : fs::path(".");
    auto opened = open_temp_in(folder, mode);
    if (!opened) return std::unexpected(opened.error());
    return TempFile(NewFile(opened->fd), std::move(opened->path), final_path);
}

// The source gives up ownership, otherwise its destructor would unlink the file the new object
// holds.
TempFile::TempFile(TempFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), final_(std::move(other.final_)),
      owned_(std::exchange(other.owned_, false)) {}

TempFile::~TempFile() {
    (void)file_.close();
    if (owned_) (void)::unlink(path_.c_str());
}

std::expected<void, std::error_code> TempFile::commit() {
    if (auto closed = file_.close(); !closed) return closed;
    // Replaces an existing target. On failure owned_ stays true, so the destructor removes the
    // temporary.
    if (::rename(path_.c_str(), final_.c_str()) != 0) return std::unexpected(last_error());
    owned_ = false;
    return {};
}

}  // namespace kavelon_base
