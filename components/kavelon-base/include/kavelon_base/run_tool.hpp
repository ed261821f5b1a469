#pragma once
// An outside tool run through the shell with its output and errors
// captured. Used by tests and benchmarks that check files with real tools.

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <string>

namespace kavelon_base {

struct ToolResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;
};

// A path as one single-quoted shell word.
inline std::string shell_quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// `command` is a shell line whose arguments the caller quoted.
inline ToolResult run_tool(const std::string& command) {
    ToolResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buf;
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace kavelon_base
