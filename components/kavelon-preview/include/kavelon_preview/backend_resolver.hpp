#pragma once
// The media registry's resolver over a Disk-like source: remote paths become
// Disk paths, and the source's error texts become I/O errors.

#include <memory>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_preview {

class BackendResolver final : public RemoteResolver {
public:
    explicit BackendResolver(std::shared_ptr<kavelon_domain::DiskSourceBackend> source) : source_(std::move(source)) {}

    // Anything but a Disk media path fails with "не путь Яндекс Диска"
    // without asking the source.
    std::expected<SharedBytes, MediaError> resolve(std::string_view remote_path) override;
    // Anything but a Disk media path has no preview.
    std::expected<std::optional<SharedBytes>, MediaError> resolve_preview(std::string_view remote_path) override;

private:
    std::shared_ptr<kavelon_domain::DiskSourceBackend> source_;
};

}  // namespace kavelon_preview
