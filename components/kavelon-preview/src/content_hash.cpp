#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <xxhash.h>

#include "kavelon_base/utf8.hpp"
#include "registry.hpp"

namespace kavelon_preview::media_source {

namespace {

constexpr std::size_t kBlock = 8192;

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

MediaError last_error() { return MediaError::io({errno, std::generic_category()}); }

// Reads at most `size` bytes, fewer only at the end of the file.
std::expected<std::size_t, MediaError> fill(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The file in whole blocks through the streaming form; one block of memory
// whatever the size.
std::expected<std::uint64_t, MediaError> hash_local(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct State {
        XXH3_state_t* state = XXH3_createState();
        ~State() { XXH3_freeState(state); }
    } state;
    if (!state.state || XXH3_64bits_reset(state.state) != XXH_OK) {
        return std::unexpected(MediaError::io(std::make_error_code(std::errc::not_enough_memory)));
    }
    std::array<std::uint8_t, kBlock> block;
    while (true) {
        auto got = fill(fd, block.data(), block.size());
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got > 0) XXH3_64bits_update(state.state, block.data(), *got);
        if (*got < block.size()) break;
    }
    return XXH3_64bits_digest(state.state);
}

}  // namespace

std::expected<std::uint64_t, MediaError> content_hash(const Path& path) {
    if (auto held = lookup(path)) return hash_bytes(**held);
    if (is_remote(path)) {
        auto bytes = detail::remote_bytes(path.native());
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return hash_bytes(**bytes);
    }
    return hash_local(path);
}

std::expected<std::uint64_t, MediaError> preview_content_hash(const Path& path) {
    if (is_remote(path)) {
        auto preview = detail::remote_preview(path.native());
        if (preview && *preview) {
            const std::string text = kavelon_base::utf8_lossy(path.native());
            return hash_bytes(***preview) ^ XXH3_64bits(text.data(), text.size());
        }
    }
    return content_hash(path);
}

}  // namespace kavelon_preview::media_source
