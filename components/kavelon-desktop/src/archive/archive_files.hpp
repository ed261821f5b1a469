#pragma once
// The archive's small file rules, shared with the delivery host: staged
// file names, media types, and reading members off the local disk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kavelon_delivery/reader.hpp"
#include "kavelon_export/staging_name.hpp"

namespace kavelon_desktop::archive {

using kavelon_export::staging_file_name;

// By the last component's extension, ASCII case ignored.
[[nodiscard]] std::string_view mime_for(const std::filesystem::path& path);

// Members by id; read-only once filled, then shared between threads.
class LocalFileReader final : public kavelon_delivery::EntryReader {
public:
    void insert(kavelon_delivery::DeliveryId id, std::filesystem::path path) {
        paths_.insert_or_assign(std::move(id), std::move(path));
    }

    // At most end - start bytes from `start`.
    std::expected<std::unique_ptr<kavelon_delivery::ByteStream>, kavelon_delivery::DeliveryError> open_range(
        const kavelon_delivery::DeliveryId& id, std::uint64_t start, std::uint64_t end) override;
    std::expected<std::unique_ptr<kavelon_delivery::BlockingSource>, kavelon_delivery::DeliveryError> open_blocking(
        const kavelon_delivery::DeliveryId& id) override;
    // The file's own time, links followed.
    [[nodiscard]] std::optional<std::int64_t> modified_time(const kavelon_delivery::DeliveryId& id) const override;

private:
    std::unordered_map<kavelon_delivery::DeliveryId, std::filesystem::path> paths_;
};

}  // namespace kavelon_desktop::archive
