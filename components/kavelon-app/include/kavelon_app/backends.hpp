#pragma once
// Every backend the application reaches, attached at start-up. Each may be
// absent: what needs it is then hidden or disabled.

#include <filesystem>
#include <functional>
#include <memory>

#include "kavelon_app/backends/auth_backend.hpp"
#include "kavelon_app/backends/delivery_backend.hpp"
#include "kavelon_app/backends/export_backends.hpp"
#include "kavelon_app/backends/photo_key_backend.hpp"
#include "kavelon_app/backends/site_backend.hpp"
#include "kavelon_app/backends/source_backends.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_preview/suppressing_cache.hpp"
#include "kavelon_settings/settings_engine.hpp"
#include "kavelon_tags/album_backend.hpp"
#include "kavelon_tags/deletion_backend.hpp"
#include "kavelon_ui/database_backend.hpp"

namespace kavelon_app {

// Opens a folder in the desktop's file manager.
using RevealInFileManager = std::function<void(const std::filesystem::path& folder)>;

struct Backends {
    // Owned by the application alone. The engine holds the settings backend
    // (or none) and reads and writes typed values through it.
    kavelon_settings::SettingsEngine settings;
    std::unique_ptr<kavelon_ui::DatabaseBackend> database;
    RevealInFileManager reveal_in_file_manager;
    // Present only when an OAuth client id is configured.
    std::unique_ptr<AuthBackend> auth;

    // Shared with threads or other backends.
    std::shared_ptr<DeliveryBackend> delivery;
    std::shared_ptr<ArchiveBackend> archive;
    std::shared_ptr<DiskArchiveBackend> disk_archive;
    std::shared_ptr<SiteBackend> site;
    std::shared_ptr<ShareSourceBackend> share_source;
    // The user's Disk, present only when sign-in is configured.
    std::shared_ptr<kavelon_domain::DiskSourceBackend> disk_source;
    // Creates album folders on the user's Disk.
    std::shared_ptr<kavelon_tags::AlbumBackend> album;
    std::shared_ptr<PhotoKeyBackend> photo_keys;
    // Moves frames to the desktop or the Disk trash after checking them.
    std::shared_ptr<kavelon_tags::DeletionBackend> deletion;
    // Behind the wrapper that keeps deleted frames' previews from coming back.
    std::shared_ptr<kavelon_preview::SuppressingCache> preview_store;
};

}  // namespace kavelon_app
