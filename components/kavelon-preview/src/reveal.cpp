#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "kavelon_preview/desktop_preview_cache.hpp"

extern char** environ;

namespace kavelon_preview::preview_cache {

void reveal_in_file_manager(const std::filesystem::path& path) {
    std::string program = "xdg-open";
    std::string argument = path.native();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The path is one argument of its own: no shell ever reads it.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    // Collected on the side so that no zombie is left behind.
    try {
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace kavelon_preview::preview_cache
