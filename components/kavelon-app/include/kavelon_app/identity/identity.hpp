#pragma once
// Whether a remembered photo key may hand its rows to a frame listed under
// another key.

#include <filesystem>
#include <optional>

#include "kavelon_domain/ids.hpp"

namespace kavelon_app::identity {

// The old id is a local key under `root` whose file is gone (nothing at the
// path, a link included). No root, another root or any other error: false.
[[nodiscard]] bool proves_move(const kavelon_domain::PhotoId& old_id,
                               const std::optional<std::filesystem::path>& root);

// Both keys name the same source: the user's Disk, one local root, or one
// public link.
[[nodiscard]] bool same_source(const kavelon_domain::PhotoId& a, const kavelon_domain::PhotoId& b);

[[nodiscard]] bool on_the_account_disk(const kavelon_domain::PhotoId& id);

}  // namespace kavelon_app::identity
