/*
 * Supplies a folder tree with child directories and image counts. list_child_directories resolves
 * both paths, refuses a folder outside the root, and calls summarise_directory on each child for
 * its image count and whether it can be expanded. count_supported_images is a separate count that
 * can stop early. Links are not followed as entries, and an unreadable folder counts as empty in
 * both counting functions.
 */
#include <algorithm>

#include "dir_listing.hpp"
#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_local/format.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_local::scan {

namespace {

// A to Z folded to a to z only; non-ASCII letters keep their case.
bool tree_name_less(const std::string& a, const std::string& b) {
    // The cast to unsigned makes bytes of 0x80 and above sort after ASCII whether or not char is
    // signed.
    const auto fold = [](char c) { return static_cast<unsigned char>(kavelon_base::ascii_lower(c)); };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y;
    }
    // When one name is the start of the other, the shorter sorts first; the last comparison orders
    // names that differ only in case, so "A" precedes "a".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

std::expected<std::vector<LocalDirectory>, LocalSourceError> list_child_directories(
    const std::filesystem::path& root, const std::filesystem::path& folder) {
    using Kind = LocalSourceError::Kind;
    std::error_code ec;
    // Links and ".." must be resolved on both sides before path_within, which compares components
    // as they are written.
    const auto canonical_root = std::filesystem::canonical(root, ec);
    if (ec) return std::unexpected(LocalSourceError::io(Kind::Canonicalize, root, ec));
    const auto canonical_folder = std::filesystem::canonical(folder, ec);
    if (ec) return std::unexpected(LocalSourceError::io(Kind::Canonicalize, folder, ec));
    if (!detail::path_within(canonical_folder, canonical_root)) {
        auto error = LocalSourceError::io(Kind::Canonicalize, canonical_folder,
                                          std::make_error_code(std::errc::permission_denied));
        error.error_text = "directory is outside the selected root";
        return std::unexpected(std::move(error));
    }

    detail::DirListing listing(canonical_folder);
    if (!listing.ok()) return std::unexpected(LocalSourceError::io(Kind::ReadDirectory, canonical_folder, listing.error()));

    std::vector<LocalDirectory> children;
    std::string_view name;
    unsigned char d_type = DT_UNKNOWN;
    while (listing.next(name, d_type)) {
        detail::EntryType type;
        if (!listing.type_of(name, d_type, type) || type != detail::EntryType::Directory) continue;
        // The child is resolved again because it may have changed since it was listed; one that
        // has vanished or now leads outside the root is dropped.
        const auto child = std::filesystem::canonical(canonical_folder / name, ec);
        if (ec || !detail::path_within(child, canonical_root)) continue;
        // This opens every child folder, so the cost of a listing grows with the entries one level
        // further down. Hidden child directories are listed too.
        const auto [has_children, image_count] = summarise_directory(child);
        children.push_back(LocalDirectory{child, kavelon_base::utf8_lossy(name), image_count, has_children});
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const LocalDirectory& a, const LocalDirectory& b) { return tree_name_less(a.name, b.name); });
    return children;
}

std::pair<bool, std::uint64_t> summarise_directory(const std::filesystem::path& folder) {
    detail::DirListing listing(folder);
    if (!listing.ok()) return {false, 0};
    bool has_children = false;
    std::uint64_t count = 0;
    std::string_view name;
    unsigned char d_type = DT_UNKNOWN;
    while (listing.next(name, d_type)) {
        detail::EntryType type;
        if (!listing.type_of(name, d_type, type)) continue;
        if (type == detail::EntryType::Directory) {
            // A hidden subdirectory also sets the flag, matching list_child_directories, while
            // hidden images are left out of the count.
            has_children = true;
        } else if (type == detail::EntryType::Regular && !detail::is_hidden_name(name) &&
                   format::is_supported_path(std::filesystem::path(name))) {
            ++count;
        }
    }
    return {has_children, count};
}

std::uint64_t count_supported_images(const std::filesystem::path& folder, std::uint64_t limit) {
    // A limit of zero returns before the folder is opened.
    if (limit == 0) return 0;
    detail::DirListing listing(folder);
    if (!listing.ok()) return 0;
    const ScanOptions options = ScanOptions::defaults();
    std::uint64_t count = 0;
    std::string_view name;
    unsigned char d_type = DT_UNKNOWN;
    // The limit is tested before the next read, so with a limit of 1 the loop ends at the first
    // match.
    while (count < limit && listing.next(name, d_type)) {
        detail::EntryType type;
        if (!listing.type_of(name, d_type, type) || type != detail::EntryType::Regular) continue;
        if (detail::is_hidden_name(name) || !options.accepts_extension(std::filesystem::path(name))) continue;
        ++count;
    }
    return count;
}

}  // namespace kavelon_local::scan
