/*
 * Opens web addresses and folders through `xdg-open`. An address must be http or https without
 * spaces or control bytes, and goes to a replacement opener if one is set; a folder must exist and
 * is made absolute. When `xdg-open` is used, true means that the process was started, not that
 * something was shown.
 */
#include "kavelon_desktop/platform.hpp"

#include <mutex>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/log.hpp"

extern char** environ;

namespace kavelon_desktop {

namespace {

bool spawn_xdg_open(const std::string& argument) {
    std::string program = "xdg-open";
    // The argument is passed as one entry with no shell between, so `&` or `?` in an address keeps
    // its plain meaning.
    char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // `posix_spawnp` returns the error number itself, so the message is made from `rc`, not from
    // `errno`.
    if (rc != 0) {
        LOG_WARN("kavelon", "xdg-open не запущен: {}", std::strerror(rc));
        return false;
    }
    // Collect the child so it leaves no zombie.
    try {
        // `pid` is copied because the detached thread outlives this call. If no thread can be
        // started, the launch still counts as done.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return true;
}

}  // namespace

bool is_web_address(std::string_view url) {
    std::size_t scheme = 0;
    if (kavelon_base::ascii_istarts_with(url, "https://")) scheme = 8;
    else if (kavelon_base::ascii_istarts_with(url, "http://")) scheme = 7;
    else return false;
    if (url.size() == scheme) return false;
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

namespace {

std::mutex& opener_lock() {
    static std::mutex lock;
    return lock;
}

UrlOpener& url_opener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

void set_url_opener(UrlOpener opener) {
    const std::lock_guard guard(opener_lock());
    url_opener() = std::move(opener);
}

bool open_url(std::string_view url) {
    if (!is_web_address(url)) {
        LOG_WARN("kavelon", "адрес не открыт: разрешены только http и https");
        return false;
    }
    {
        const std::lock_guard guard(opener_lock());
        if (url_opener()) {
            // Runs with the lock held, so an opener must not call `open_url` or `set_url_opener`:
            // the mutex is not recursive.
            url_opener()(url);
            return true;
        }
    }
    return spawn_xdg_open(std::string(url));
}

bool reveal_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    if (ec || !std::filesystem::is_directory(absolute, ec)) return false;
    // Absolute, so it never starts with "-" and reads as an option.
    return spawn_xdg_open(absolute.string());
}

}  // namespace kavelon_desktop
