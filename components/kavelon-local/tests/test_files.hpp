#pragma once
// Small helpers for building folders of files in tests.

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kavelon_local_test {

inline void write_file(const std::filesystem::path& path, const std::string& bytes = "x") {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Sets the modification time (seconds) of a file.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds = 0) {
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline bool running_as_root() { return ::geteuid() == 0; }

}  // namespace kavelon_local_test
