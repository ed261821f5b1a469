/*
 * Lists one folder for browsing, orders names, creates a subfolder and offers starting places.
 * list_directory_entries reads entries through DirListing, splits them into directories and
 * supported files, and sorts both lists with compare_names. create_subdirectory trims the typed
 * name, tests it with is_plain_subdirectory_name and lets mkdir decide whether the target already
 * exists. browser_shortcuts builds on browser_home. Nothing is kept between calls, and failures of
 * listing or creating come back as LocalSourceError values.
 */
#include "kavelon_local/browse.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "dir_listing.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_local/format.hpp"

namespace kavelon_local::browse {

namespace {

// The final component when it is an ordinary name (trailing separators and
// "." components do not count as names).
std::optional<std::string_view> final_name(const std::filesystem::path& path) {
    // The result is a view into the path's own text, so the path must outlive it.
    std::string_view text = path.native();
    while (true) {
        while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
        // Cutting "/." can expose another separator, hence the outer loop: "/a/b/./" becomes
        // "/a/b/.", then "/a/b", and the name is "b".
        if (text.size() >= 2 && text.ends_with("/.")) {
            text.remove_suffix(2);
            continue;
        }
        break;
    }
    const auto slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
    return name;
}

// Walks the lower-cased characters of a name one at a time without building
// a lower-cased copy.
class LowerWalk {
public:
    explicit LowerWalk(std::string_view text) : text_(text) {}
    bool next(char32_t& out) {
        // One character can lower-case to several, which are handed out one per call before the
        // next is decoded. A loop rather than an if also passes over a mapping that yields no
        // characters.
        while (index_ >= current_.count) {
            if (pos_ >= text_.size()) return false;
            const auto step = kavelon_base::decode_utf8(text_, pos_);
            pos_ += step.length;
            current_ = kavelon_base::lower_char(step.ch);
            index_ = 0;
        }
        out = current_.chars[index_++];
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    kavelon_base::LowerChars current_{{}, 0};
    std::size_t index_ = 0;
};

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compare_names(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto name_a = final_name(a), name_b = final_name(b);
    // Without an ordinary name on both sides the whole paths are compared, so "/a/.." sorts before
    // "/a/b" because ".." is less than "b".
    if (!name_a || !name_b) {
        const int c = a.compare(b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    // Invalid UTF-8 counts as U+FFFD in the case-folded walk; the byte
    // tie-break compares the lossy texts.
    LowerWalk wa(*name_a), wb(*name_b);
    while (true) {
        char32_t ca, cb;
        // Both walks advance on every round, so the characters compared are at the same position
        // in the lower-cased texts. ca and cb are set only when both calls return true.
        const bool more_a = wa.next(ca), more_b = wb.next(cb);
        if (!more_a || !more_b) {
            // A name that is a prefix of the other sorts first: "a" comes before "ab".
            if (more_a != more_b) return more_a ? std::strong_ordering::greater : std::strong_ordering::less;
            break;
        }
        if (ca != cb) return ca < cb ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Names equal but for case still need a fixed order: "A.jpg" precedes "a.jpg" because byte
    // 0x41 is less than 0x61.
    if (kavelon_base::is_valid_utf8(*name_a) && kavelon_base::is_valid_utf8(*name_b)) {
        return compare_bytes(*name_a, *name_b);
    }
    return compare_bytes(kavelon_base::utf8_lossy(*name_a), kavelon_base::utf8_lossy(*name_b));
}

bool is_plain_subdirectory_name(std::string_view text) {
    // The backslash is refused as well, although it is an ordinary name character on Linux.
    if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return false;
    return !text.empty() && text != "." && text != "..";
}

std::expected<DirectoryListing, LocalSourceError> list_directory_entries(const std::filesystem::path& folder,
                                                                         bool show_hidden) {
    detail::DirListing listing(folder);
    if (!listing.ok()) {
        return std::unexpected(LocalSourceError::io(LocalSourceError::Kind::ReadDirectory, folder, listing.error()));
    }
    DirectoryListing result;
    std::string_view name;
    unsigned char d_type = DT_UNKNOWN;
    while (listing.next(name, d_type)) {
        // Here a name counts as hidden by its lossy text, so a leading "."
        // hides even a name that is not UTF-8.
        if (!show_hidden && name.front() == '.') continue;
        detail::EntryType type;
        // An entry whose type cannot be read is skipped and does not fail the listing.
        if (!listing.type_of(name, d_type, type)) continue;
        if (type == detail::EntryType::Directory) {
            // The name views the directory stream's buffer, which the next read may overwrite;
            // joining it to the folder makes the copy that is kept. Links match neither branch and
            // are left out.
            result.directories.push_back(folder / name);
        } else if (type == detail::EntryType::Regular && format::is_supported_path(std::filesystem::path(name))) {
            result.files.push_back(folder / name);
        }
    }
    const auto less = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return compare_names(a, b) < 0;
    };
    // Distinct names that are not UTF-8 can compare equal once made lossy; the stable sort then
    // keeps them in listing order.
    std::stable_sort(result.directories.begin(), result.directories.end(), less);
    std::stable_sort(result.files.begin(), result.files.end(), less);
    return result;
}

std::expected<std::filesystem::path, LocalSourceError> create_subdirectory(const std::filesystem::path& parent,
                                                                           std::string_view typed_name) {
    using Kind = LocalSourceError::Kind;
    // Trimming comes before the name test, so " . " is refused as "." and "  new " creates "new".
    const std::string_view trimmed = kavelon_base::trim_white_space(typed_name);
    if (!is_plain_subdirectory_name(trimmed)) {
        // The error carries the name as typed, before trimming, and no path, since no target has
        // been formed yet.
        return std::unexpected(LocalSourceError{Kind::InvalidName, {}, std::string(typed_name), {}, {}});
    }
    const std::filesystem::path target = parent / trimmed;
    // A NUL would silently cut the name short at the system call.
    if (trimmed.find('\0') != std::string_view::npos) {
        return std::unexpected(
            LocalSourceError::io(Kind::CreateDirectory, target, std::make_error_code(std::errc::invalid_argument)));
    }
    // There is no existence check beforehand: mkdir tests and creates in one step. It does not
    // create a missing parent, and the process umask narrows the mode.
    if (::mkdir(target.c_str(), 0777) != 0) {
        const std::error_code ec(errno, std::generic_category());
        // This also covers an existing entry that is not a directory, since mkdir reports the same
        // error for it.
        if (ec == std::errc::file_exists) return std::unexpected(LocalSourceError{Kind::AlreadyExists, target, {}, ec, {}});
        return std::unexpected(LocalSourceError::io(Kind::CreateDirectory, target, ec));
    }
    return target;
}

std::filesystem::path browser_home() {
    const char* home = std::getenv("HOME");
    // An unset, empty or non-UTF-8 HOME falls back to the root folder.
    if (home && *home && kavelon_base::is_valid_utf8(home)) return std::filesystem::path(home);
    return std::filesystem::path("/");
}

std::vector<std::filesystem::path> browser_shortcuts() {
    std::vector<std::filesystem::path> places;
    // Home comes first, so when HOME is "/" the second candidate is the repeat and one entry
    // remains.
    for (auto candidate : {browser_home(), std::filesystem::path("/")}) {
        const auto text = kavelon_base::utf8_lossy(candidate.native());
        const bool seen = std::any_of(places.begin(), places.end(), [&](const std::filesystem::path& p) {
            return kavelon_base::utf8_lossy(p.native()) == text;
        });
        if (!seen) places.push_back(std::move(candidate));
    }
    return places;
}

}  // namespace kavelon_local::browse
