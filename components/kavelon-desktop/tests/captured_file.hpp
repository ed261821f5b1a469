#pragma once
// Everything written so far to a temporary stdio file.

#include <cstdio>
#include <string>

namespace kavelon_test {

inline std::string read_all(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[512];
    while (const auto n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    return out;
}

}  // namespace kavelon_test
