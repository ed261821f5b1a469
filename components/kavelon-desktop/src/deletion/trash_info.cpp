/*
 * Finds where a trashed file landed and sees to it that its record can bring it back. find_trashed
 * searches by device and inode, as the trash may have given the file another name.
 * settle_trash_info then reads the record, writes a new one if it is not whole and, when that
 * fails too, tries to move the file back to its old place.
 */
#include "kavelon_desktop/trash_info.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "kavelon_base/atomic_file.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop {

namespace {

namespace fs = std::filesystem;

// strchr also matches the closing zero of its string, so a zero byte would pass here;
// percent_encoded tests for it first. The slash is in the list, which keeps path separators
// readable.
bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("-_.~!*'()/", c) != nullptr;
}

// Goes byte by byte, so one UTF-8 letter may give several escapes: a space becomes %20, "é"
// becomes %C3%A9.
std::string percent_encoded(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != 0 && unreserved(c)) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// A file that cannot be opened reads as empty text, which trash_info_whole rejects like a broken
// record.
std::string read_small(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat compares a symbolic link itself, not its target. The device is needed too, since inode
// numbers are unique only within one file system.
bool same_file(const fs::path& path, dev_t device, ino_t inode) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Entries of `trash`/files with the inode; the name the file had comes first.
std::optional<std::string> entry_with_inode(const fs::path& trash, std::string_view name, dev_t device,
                                            ino_t inode) {
    const fs::path files = trash / "files";
    if (same_file(files / name, device, inode)) return std::string(name);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(files.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        // A cheap filter on what readdir already gave; lstat then confirms the device as well.
        if (entry->d_ino != inode) continue;
        if (same_file(files / entry->d_name, device, inode)) return std::string(entry->d_name);
    }
    return std::nullopt;
}

// The highest folder above `file` still on its file system.
fs::path top_of(const fs::path& folder, dev_t device) {
    // Climbs while the parent is on the same device: with a disk mounted at /media/usb, the folder
    // /media/usb/a/b gives /media/usb. The root has no relative part, so the loop ends there.
    fs::path top = folder;
    while (top.has_relative_path()) {
        struct stat st {};
        if (::lstat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
        top = top.parent_path();
    }
    return top;
}

std::string local_time(std::time_t when) {
    std::tm parts{};
    ::localtime_r(&when, &parts);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as 2024-03.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace

// The header must be the very first line, and both keys count only inside its group; a key in a
// later group is passed over.
bool trash_info_whole(std::string_view text) {
    constexpr std::string_view HEADER = "[Trash Info]";
    bool in_group = false;
    bool path = false;
    bool date = false;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read; the emptied text then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first && line != HEADER) return false;
        first = false;
        if (line.starts_with('[')) {
            in_group = line == HEADER;
        } else if (in_group) {
            // 5 and 13 are the lengths of the keys with their "=", so a key with nothing after it
            // does not count.
            path = path || (line.starts_with("Path=") && line.size() > 5);
            date = date || (line.starts_with("DeletionDate=") && line.size() > 13);
        }
    }
    return path && date;
}

std::string trash_info_text(const fs::path& original, const fs::path& top, std::time_t when) {
    // An empty top, the home trash, keeps the path as given; otherwise it is written relative to
    // the top: /media/usb/a/b.jpg under /media/usb becomes a/b.jpg.
    const fs::path shown = top.empty() ? original : original.lexically_relative(top);
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", percent_encoded(shown.native()),
                       local_time(when));
}

std::optional<TrashedEntry> find_trashed(const fs::path& original, dev_t device, ino_t inode) {
    const std::string name = original.filename().string();
    const fs::path home = home_trash_folder();
    if (auto found = entry_with_inode(home, name, device, inode))
        return TrashedEntry{home, std::move(*found), {}};
    // Starts at the parent folder because the file itself has already left. For user 1000 the two
    // candidates below are .Trash/1000 and .Trash-1000.
    const fs::path top = top_of(original.parent_path(), device);
    const std::string uid = std::to_string(::getuid());
    for (const fs::path& trash : {top / ".Trash" / uid, top / (".Trash-" + uid)}) {
        if (auto found = entry_with_inode(trash, name, device, inode))
            return TrashedEntry{trash, std::move(*found), top};
    }
    return std::nullopt;
}

std::expected<void, std::string> write_trash_info(const fs::path& info, std::string_view text) {
    return kavelon_base::write_file_atomic(info, text);
}

std::expected<void, std::string> settle_trash_info(const TrashedEntry& entry, const fs::path& original,
                                                   const TrashInfoWriter& write) {
    if (trash_info_whole(read_small(entry.info()))) return {};
    const auto written = write(entry.info(), trash_info_text(original, entry.top, std::time(nullptr)));
    if (written) return {};
    // NOREPLACE keeps a new file that has taken the old name meanwhile; the trashed one then stays
    // where it is, and the error says so.
    if (::renameat2(AT_FDCWD, entry.file().c_str(), AT_FDCWD, original.c_str(), RENAME_NOREPLACE) != 0) {
        // Read at once, before another call can change errno.
        const std::string reason = std::strerror(errno);
        return std::unexpected(
            i18n::tr_format(i18n::keys::the_trash_did_not_record_and_the_file_stays_there_arg0,
                            {{"arg0", i18n::Arg::text(reason)}}));
    }
    ::unlink(entry.info().c_str());
    // An error although the file is back: it was not deleted, and the caller must not count it as
    // moved.
    return std::unexpected(std::string(i18n::tr(i18n::keys::the_trash_did_not_record_where_the_file_was)));
}

}  // namespace kavelon_desktop
