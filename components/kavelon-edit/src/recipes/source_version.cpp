// The version stamp that binds a stored recipe to one version of its file.

#include <sys/stat.h>

#include <algorithm>

#include "kavelon_edit/recipes/edit_store.hpp"

namespace kavelon_edit::edit_store {

namespace {

// A cloud frame's media address names no local file.
constexpr std::string_view kRemoteUri = "yadisk://";

// Seconds times 10^9 overflow 64 bits for times past the year 2554.
std::string decimal(unsigned __int128 value) {
    std::string out;
    do {
        out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string stamp(std::uint64_t size, unsigned __int128 nanos) {
    return std::to_string(size) + ":" + decimal(nanos);
}

}  // namespace

std::optional<std::string> local_source_version(const std::filesystem::path& path) {
    if (path.native().starts_with(kRemoteUri)) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const auto& time = st.st_mtim;
    if (time.tv_sec < 0 || time.tv_nsec < 0 || time.tv_nsec >= 1'000'000'000) return std::nullopt;
    const unsigned __int128 nanos = static_cast<unsigned __int128>(time.tv_sec) * 1'000'000'000u +
                                    static_cast<unsigned __int128>(time.tv_nsec);
    return stamp(static_cast<std::uint64_t>(st.st_size), nanos);
}

std::string local_version_of(std::uint64_t size, std::int64_t modified_nanos) {
    return stamp(size, static_cast<unsigned __int128>(modified_nanos < 0 ? 0 : modified_nanos));
}

std::optional<std::string> source_version(const std::filesystem::path& path,
                                          const std::optional<kavelon_domain::ResourceVersion>& remote) {
    if (remote) return remote->revision_key();
    return local_source_version(path);
}

}  // namespace kavelon_edit::edit_store
