#pragma once
// The record a desktop trash keeps beside each trashed file, checked after
// every move: the trash facility can move a file and leave its record
// empty (its temporary name for a long file name is too long), and then
// no one can put the file back.

#include <sys/types.h>

#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_desktop {

// One trashed file: the trash folder (holding files/ and info/), the name
// it got under files/, and the top of the file system whose trash it is
// (empty for the home trash, whose records hold absolute paths).
struct TrashedEntry {
    std::filesystem::path trash;
    std::string name;
    std::filesystem::path top;

    [[nodiscard]] std::filesystem::path file() const { return trash / "files" / name; }
    [[nodiscard]] std::filesystem::path info() const { return trash / "info" / (name + ".trashinfo"); }
};

// Whether `text` opens with the "[Trash Info]" group and holds its Path=
// and DeletionDate= lines.
[[nodiscard]] bool trash_info_whole(std::string_view text);

// The record of `original` trashed at `when` (local time): the path
// percent-encoded, relative to `top` when that is given.
[[nodiscard]] std::string trash_info_text(const std::filesystem::path& original,
                                          const std::filesystem::path& top, std::time_t when);

// Finds the file that was at `original` (device and inode as they were
// before the move) in the trash it went to: the home trash, else the
// trash at the top of its own file system.
[[nodiscard]] std::optional<TrashedEntry> find_trashed(const std::filesystem::path& original, dev_t device,
                                                       ino_t inode);

// Replaces a record whole; the default goes through a short temporary in
// the same folder.
using TrashInfoWriter =
    std::function<std::expected<void, std::string>(const std::filesystem::path& info, std::string_view text)>;
std::expected<void, std::string> write_trash_info(const std::filesystem::path& info, std::string_view text);

// Leaves a whole record as it is and writes a missing or broken one. When
// it cannot be written the file goes back to `original` (never over a file
// that took its place) and the error says what became of it, in the
// interface language.
std::expected<void, std::string> settle_trash_info(const TrashedEntry& entry,
                                                   const std::filesystem::path& original,
                                                   const TrashInfoWriter& write = write_trash_info);

}  // namespace kavelon_desktop
