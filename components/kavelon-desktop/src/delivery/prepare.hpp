#pragma once
// Turning the chosen frames into files ready to serve: originals as they
// are, edited frames rendered into the staging folder, each sized and
// hashed. Blocking; runs on the delivery runtime's pool.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "delivery/staging.hpp"
#include "kavelon_app/backends/delivery_backend.hpp"
#include "kavelon_delivery/hash.hpp"

namespace kavelon_desktop::delivery {

struct PreparedEntry {
    std::string name;
    std::filesystem::path path;  // the rendered copy or the source itself
    std::string mime;
    std::uint64_t size = 0;
    kavelon_delivery::Sha256Digest sha256;
    bool edited = false;
};

inline constexpr std::string_view PREPARATION_CANCELLED = "preparation cancelled";

// The first failure ends it, with the frame's name first; what was staged
// stays for the caller to remove with the folder.
std::expected<std::vector<PreparedEntry>, std::string> prepare_entries(const std::vector<kavelon_app::DeliveryFile>& files,
                                                                       StagingFolder& staging,
                                                                       const std::atomic<bool>& cancel);

}  // namespace kavelon_desktop::delivery
