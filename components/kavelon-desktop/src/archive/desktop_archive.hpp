#pragma once
// The local ZIP backend: the native save dialog, then one archive at a
// time on the thread "kavelon-archive".

#include <memory>

#include "archive/archive_worker.hpp"
#include "archive/archive_writer.hpp"
#include "kavelon_app/backends/export_backends.hpp"
#include "kavelon_desktop/file_dialogs.hpp"

namespace kavelon_desktop::archive {

class DesktopArchive final : public kavelon_app::ArchiveBackend {
public:
    explicit DesktopArchive(std::shared_ptr<FileDialogs> dialogs, RemoteRead remote = media_registry_read())
        : dialogs_(std::move(dialogs)), remote_(std::move(remote)) {}
    // Waits a little for a running archive to clean up.
    ~DesktopArchive() override { join_archive(state_); }

    // The title in the interface language: called on the UI thread.
    std::optional<std::filesystem::path> choose_destination(const std::string& suggested_name,
                                                            const std::optional<std::filesystem::path>& folder) override;
    std::expected<void, std::string> start(const std::filesystem::path& destination,
                                           std::vector<ArchiveEntry> entries) override;
    void shutdown() override { shutdown_archive(state_); }
    std::optional<ArchiveResult> take_result() override;

private:
    std::shared_ptr<FileDialogs> dialogs_;
    RemoteRead remote_;
    GuardedArchiveState state_;
};

}  // namespace kavelon_desktop::archive
