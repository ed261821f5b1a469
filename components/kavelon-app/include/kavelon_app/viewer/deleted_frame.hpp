#pragma once
// A frame the trash run moved away, with the store key of its thumbnail as
// it was before the move: once the file is in the trash its content can no
// longer be hashed, so the key is taken while it still can be.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_app {

struct DeletedFrame {
    kavelon_domain::PhotoId id;
    std::optional<std::uint64_t> thumbnail_key;
};

// The key thumbnail production stores the frame's thumbnail under: its
// content hash with the hash algorithm's salt. Reads the whole file: call
// it on the trash run's thread, before the move. None when it cannot be
// read.
[[nodiscard]] std::optional<std::uint64_t> thumbnail_key_of(const std::filesystem::path& media_path,
                                                            kavelon_domain::HashAlgorithm algorithm);

}  // namespace kavelon_app
