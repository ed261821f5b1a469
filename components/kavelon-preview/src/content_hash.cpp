/*
 * Computes the 64-bit XXH3 hash of a photo's content. Bytes already held in memory are hashed
 * first, then remote bytes fetched whole, and otherwise the local file is streamed. One-shot and
 * streaming XXH3 agree on the same bytes, so the result does not depend on the route taken.
 */
#include <array>

#include <xxhash.h>

#include "kavelon_base/file_reader.hpp"
#include "kavelon_base/utf8.hpp"
#include "registry.hpp"

namespace kavelon_preview::media_source {

namespace {

constexpr std::size_t kBlock = 8192;

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// The file in whole blocks through the streaming form; one block of memory
// whatever the size.
std::expected<std::uint64_t, MediaError> hash_local(const Path& path) {
    auto file = kavelon_base::ReadFile::open(path);
    if (!file) return std::unexpected(MediaError::io(file.error()));
    struct State {
        XXH3_state_t* state = XXH3_createState();
        ~State() { XXH3_freeState(state); }
    } state;
    // createState gives null when memory runs out, so the state is tested before its first use.
    if (!state.state || XXH3_64bits_reset(state.state) != XXH_OK) {
        return std::unexpected(MediaError::io(std::make_error_code(std::errc::not_enough_memory)));
    }
    std::array<std::uint8_t, kBlock> block;
    while (true) {
        auto got = file->read_up_to(block.data(), block.size());
        if (!got) return std::unexpected(MediaError::io(got.error()));
        if (*got > 0) XXH3_64bits_update(state.state, block.data(), *got);
        // A short block marks the end of the file: 20000 bytes are read as 8192, 8192 and 3616. A
        // file of exactly 16384 bytes needs a third read, which returns 0 and adds nothing.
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
        // A failed or absent preview falls through to the full content hash. Otherwise the path's
        // hash is mixed in, so two remote files with identical preview bytes still get different
        // values.
        if (preview && *preview) {
            const std::string text = kavelon_base::utf8_lossy(path.native());
            return hash_bytes(***preview) ^ XXH3_64bits(text.data(), text.size());
        }
    }
    return content_hash(path);
}

}  // namespace kavelon_preview::media_source
