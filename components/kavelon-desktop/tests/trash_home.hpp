#pragma once
// A private desktop trash for the tests: HOME and XDG_DATA_HOME point into
// one temporary folder for the rest of the process, set before GLib first
// reads them (it keeps what it read). Photos made under `photos()` live on
// the same file system, so they go to this trash and no other.

#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "kavelon_base/temp_dir.hpp"

namespace desktop_test {

class TrashHome {
public:
    // The one of this process; false when GLib had read other folders
    // before (run the test on its own, as ctest does).
    static TrashHome& get() {
        static TrashHome home;
        return home;
    }
    [[nodiscard]] bool in_effect() const {
        return std::filesystem::path(g_get_user_data_dir()) == data_ && std::filesystem::path(g_get_home_dir()) == home_;
    }
    std::filesystem::path trash() const { return data_ / "Trash"; }
    std::filesystem::path files() const { return trash() / "files"; }
    std::filesystem::path info() const { return trash() / "info"; }
    std::filesystem::path photos() const { return dir_.path() / "photos"; }

    // Empties the trash and the photo folder.
    void reset() const {
        std::error_code ec;
        std::filesystem::remove_all(trash(), ec);
        std::filesystem::remove_all(photos(), ec);
        std::filesystem::create_directories(photos());
    }

private:
    TrashHome() : dir_("kavelon-trash-"), home_(dir_.path() / "home"), data_(home_ / ".local" / "share") {
        std::filesystem::create_directories(data_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    kavelon_base::TempDir dir_;
    std::filesystem::path home_;
    std::filesystem::path data_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// "%XX" sequences to bytes; nothing when one is malformed.
inline std::optional<std::string> percent_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The keys of a .trashinfo file under its "[Trash Info]" header.
inline std::map<std::string, std::string> trash_info(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != "[Trash Info]") return out;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

}  // namespace desktop_test
