#pragma once
// The Disk ZIP backend: one upload at a time on the thread
// "kavelon-disk-archive", the token taken silently from the secret store.

#include <optional>

#include "disk_archive/disk_upload.hpp"
#include "kavelon_app/backends/export_backends.hpp"

namespace kavelon_desktop::disk_archive {


class DesktopDiskArchive final : public kavelon_app::DiskArchiveBackend {
public:
    // Without credentials every start is refused.
    DesktopDiskArchive(std::optional<ClientCredentials> credentials, MakeUploadParts parts,
                       RemoteRead remote = archive::media_registry_read())
        : credentials_(std::move(credentials)), parts_(std::move(parts)), remote_(std::move(remote)) {}
    // Waits a little for a running upload to clean up.
    ~DesktopDiskArchive() override { archive::join_archive(state_); }

    std::expected<void, std::string> start(const std::string& disk_path, std::vector<ArchiveEntry> entries) override;
    void shutdown() override { archive::shutdown_archive(state_); }
    std::optional<ArchiveResult> take_result() override;

private:
    std::optional<ClientCredentials> credentials_;
    MakeUploadParts parts_;
    RemoteRead remote_;
    archive::GuardedArchiveState state_;
};

}  // namespace kavelon_desktop::disk_archive
