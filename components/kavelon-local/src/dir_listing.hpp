#pragma once
// Listing one folder without following links: the entry type comes from
// the listing and only when it reports none from the entry's own status.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kavelon_local::detail {

enum class EntryType { Directory, Regular, Symlink, Other };

class DirListing {
public:
    explicit DirListing(const std::filesystem::path& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error_ = {errno, std::generic_category()};
            return;
        }
        dir_ = ::fdopendir(fd);
        if (!dir_) {
            error_ = {errno, std::generic_category()};
            ::close(fd);
        }
    }
    ~DirListing() {
        if (dir_) ::closedir(dir_);
    }
    DirListing(const DirListing&) = delete;
    DirListing& operator=(const DirListing&) = delete;

    bool ok() const { return dir_ != nullptr; }
    const std::error_code& error() const { return error_; }
    int fd() const { return ::dirfd(dir_); }

    // The next entry other than "." and ".."; false at the end (a failing
    // read ends the listing too).
    bool next(std::string_view& name, unsigned char& d_type) {
        while (const dirent* entry = ::readdir(dir_)) {
            const std::string_view n = entry->d_name;
            if (n == "." || n == "..") continue;
            name = n;
            d_type = entry->d_type;
            return true;
        }
        return false;
    }

    // The entry's type without following a link; false when it has to be
    // read and cannot be.
    bool type_of(std::string_view name, unsigned char d_type, EntryType& type) const {
        switch (d_type) {
            case DT_DIR: type = EntryType::Directory; return true;
            case DT_REG: type = EntryType::Regular; return true;
            case DT_LNK: type = EntryType::Symlink; return true;
            case DT_UNKNOWN: break;
            default: type = EntryType::Other; return true;
        }
        struct stat st {};
        if (::fstatat(fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        type = S_ISDIR(st.st_mode) ? EntryType::Directory
               : S_ISREG(st.st_mode) ? EntryType::Regular
               : S_ISLNK(st.st_mode) ? EntryType::Symlink
                                     : EntryType::Other;
        return true;
    }

private:
    DIR* dir_ = nullptr;
    std::error_code error_;
};

// Hidden as the scan and the tree judge it: valid UTF-8, not empty, leading ".".
bool is_hidden_name(std::string_view name);

// Component-wise: `inner` equals `outer` or lies below it.
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace kavelon_local::detail
