/*
 * Connects in-memory test files with command-line readers: a test fills an ImageFixture, hands it
 * to write_image_file, then passes the quoted path to run_command or picks out fields with le32
 * and be32.
 */
#pragma once
// Images written to real files, and the outside readers that check them.

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "kavelon_export/iso.hpp"
#include "support.hpp"

namespace export_test {

struct Command {
    // Stays -1 when the pipe cannot be opened; otherwise it is the raw pclose status, where 0
    // means a successful exit.
    int status = -1;
    std::string output;
};

// Runs a shell command line built from quoted paths; stdout and stderr.
inline Command run_command(const std::string& line) {
    Command result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((line + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) result.output.append(buffer.data(), n);
    // release() takes the pipe from the unique_ptr, so that it is closed once and the exit status
    // is kept.
    result.status = ::pclose(pipe.release());
    return result;
}

// A quote ends the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
inline std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// One file per image entry, its bytes in `contents` by index.
struct ImageFixture {
    kavelon_export::iso::IsoImage image{"volume-001", {}};
    std::vector<fs::path> sources;

    void add(const fs::path& dir, std::vector<std::string> path, std::string name, const Bytes& bytes) {
        // Numbered source names let image entries repeat a name or use characters that a file
        // system may refuse.
        const fs::path source = dir / ("src-" + std::to_string(sources.size()));
        write_bytes(source, bytes);
        image.files.push_back({std::move(path), std::move(name), bytes.size()});
        sources.push_back(source);
    }
    kavelon_export::iso::FileSource source() const {
        // The lambda refers to this fixture, which therefore has to outlive the returned source.
        return {[this](std::size_t i) { return sources[i]; }, nullptr, nullptr};
    }
};

inline std::expected<void, std::string> write_image_file(const fs::path& target, const ImageFixture& fixture) {
    auto file = kavelon_export::NewFile::create(target);
    if (!file) return std::unexpected(file.error().message());
    kavelon_export::BufferedFileSink sink(*file, 8192);
    auto written = kavelon_export::iso::write_iso(sink, fixture.image, fixture.source());
    if (written) written = sink.flush();
    return written;
}

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    // The top byte is widened before the shift, because 0x80 << 24 does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint32_t be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

}  // namespace export_test
