#pragma once
// The desktop program's way to the trash. A local file goes to the desktop
// trash, a Disk frame to the Disk trash; nothing is ever deleted outright.
// Before either move the target is checked against what was captured when
// the user confirmed, and a target that no longer matches stays untouched
// with its reason.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_tags/deletion_backend.hpp"

namespace kavelon_desktop {

// Moves one file into the user's desktop trash (the freedesktop layout, by
// rename only: a file that cannot go there stays where it is); the trash
// facility's error text otherwise.
using DesktopTrash = std::function<std::expected<void, std::string>(const std::filesystem::path& file)>;
std::expected<void, std::string> move_to_desktop_trash(const std::filesystem::path& file);
// The trash that files on the home folder's file system go to.
std::filesystem::path home_trash_folder();

// The local checks, in order: a snapshot, a root, the snapshot inside the
// root component by component, the file unchanged; then the move of the
// snapshot's canonical path.
kavelon_tags::TrashOutcome guard_local_deletion(const kavelon_tags::RejectTarget& target,
                                                const std::optional<std::filesystem::path>& root,
                                                const DesktopTrash& trash);

// Whether `file` lies strictly inside `root`, whole components compared.
bool inside_root(const std::filesystem::path& file, const std::filesystem::path& root);

// Shared by the UI and the deletion worker; holds no state of its own.
class DesktopDeletion final : public kavelon_tags::DeletionBackend {
public:
    explicit DesktopDeletion(std::shared_ptr<kavelon_domain::DiskSourceBackend> disk = nullptr,
                             DesktopTrash trash = move_to_desktop_trash)
        : disk_(std::move(disk)), trash_(std::move(trash)) {}

    std::vector<kavelon_tags::TrashOutcome> move_to_trash(const std::optional<kavelon_domain::PhotoSource>& source,
                                                          std::span<const kavelon_tags::RejectTarget> targets) override;

    // One Disk frame: its path, its version now against the listed one,
    // then the Disk trash.
    kavelon_tags::TrashOutcome trash_cloud(const kavelon_tags::RejectTarget& target) const;

private:
    std::shared_ptr<kavelon_domain::DiskSourceBackend> disk_;
    DesktopTrash trash_;
};

}  // namespace kavelon_desktop
