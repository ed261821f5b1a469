#pragma once
// Outside tools and private temporary folders for the archive tests.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"

namespace archive_test {

using kavelon_base::run_tool;
inline std::string quoted(const std::filesystem::path& p) { return kavelon_base::shell_quoted(p); }

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The folder holds only `names`: no temporary of an archive is left.
inline bool holds_only(const std::filesystem::path& folder, std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    return found == names;
}

// The process's temporary folder pointed at a private one for the test's
// lifetime, so staging folders and partial files can be counted.
class PrivateTmp {
public:
    PrivateTmp() {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~PrivateTmp() {
        if (old_) {
            ::setenv("TMPDIR", old_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    // No staging folder or temporary archive of ours is left.
    bool clean() const {
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("kavelon-archive-") || name.starts_with("kavelon-disk-")) return false;
        }
        return true;
    }

private:
    kavelon_base::TempDir dir_{"kavelon-tmp-"};
    std::optional<std::string> old_;
};

}  // namespace archive_test
