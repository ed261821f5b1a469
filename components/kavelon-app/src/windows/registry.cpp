/*
 * Makes one object of each listed window class and returns them in a vector that owns them. The
 * windows are built without arguments, since draw hands the application to their hooks.
 */
#include "windows/registry.hpp"

#include "chrome/disk_window.hpp"
#include "chrome/share_window.hpp"
#include "chrome/source_windows.hpp"
#include "export/archive_window.hpp"
#include "export/delivery_window.hpp"
#include "sign_in/login_window.hpp"
#include "viewer/frame_viewer_window.hpp"
#include "windows/info_windows.hpp"
#include "windows/album_windows.hpp"
#include "windows/culling_windows.hpp"
#include "windows/library_windows.hpp"
#include "windows/routing_windows.hpp"
#include "windows/settings_window.hpp"
#include "windows/shortcuts_window.hpp"
#include "windows/tag_window.hpp"

namespace kavelon_app {

// Each call makes a new set with fresh members, so a second list would not share what the first
// one's windows hold, such as a pending answer. In a loop over the list, one window's draw ends,
// after_drawing included, before the next begins: a flag set there can open a later window in the
// same frame, but an earlier one waits for the next.
std::vector<std::unique_ptr<FloatingWindow>> make_floating_windows() {
    // Pointers to the base let different classes share one list, and the objects stay at their
    // addresses as the vector grows.
    std::vector<std::unique_ptr<FloatingWindow>> windows;
    // The information windows first, then the working windows.
    windows.push_back(std::make_unique<AboutWindow>());
    windows.push_back(std::make_unique<ChangelogWindow>());
    windows.push_back(std::make_unique<LicenseWindow>());
    windows.push_back(std::make_unique<GoldenHelpWindow>());
    windows.push_back(std::make_unique<StatsWindow>());
    windows.push_back(std::make_unique<LogsWindow>());
    windows.push_back(std::make_unique<SettingsWindow>());
    windows.push_back(std::make_unique<ShortcutsWindow>());
    windows.push_back(std::make_unique<RoutingWindow>());
    windows.push_back(std::make_unique<FrameViewerWindow>());
    windows.push_back(std::make_unique<TagWindow>());
    windows.push_back(std::make_unique<DatabaseWindow>());
    windows.push_back(std::make_unique<FolderBrowserWindow>());
    windows.push_back(std::make_unique<DemoTourOfferWindow>());
    windows.push_back(std::make_unique<DeletionWindow>());
    windows.push_back(std::make_unique<ExportConfirmWindow>());
    windows.push_back(std::make_unique<ArchiveWindow>());
    windows.push_back(std::make_unique<DeliveryWindow>());
    windows.push_back(std::make_unique<DiskWindow>());
    windows.push_back(std::make_unique<DiskTrashWindow>());
    windows.push_back(std::make_unique<AlbumWindow>());
    windows.push_back(std::make_unique<LocalAlbumWindow>());
    windows.push_back(std::make_unique<LoginWindow>());
    windows.push_back(std::make_unique<ShareWindow>());
    // Being last does not give it the keyboard, because its look sets NoFocusOnAppearing.
    windows.push_back(std::make_unique<WelcomeWindow>());
    return windows;
}

}  // namespace kavelon_app
