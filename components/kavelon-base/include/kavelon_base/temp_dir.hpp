#pragma once
// A private temporary folder (mkdtemp, never a guessable name) removed with
// everything in it when the object goes away. Used by tests and benchmarks.

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace kavelon_base {

class TempDir {
public:
    explicit TempDir(std::string prefix = "kavelon-test-") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

}  // namespace kavelon_base
