/*
 * Collects remote entries page by page and supplies the default answers of a disk backend. A page
 * reader hides whether the pages come from one folder or from the whole stream, so the collecting
 * loop is the same for both. Most defaults fail with a translated "not offered" text until a
 * backend overrides them.
 */
#include "kavelon_domain/disk_source.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_domain::disk {

// The returned reader owns the folder path, so it can outlive this call; the backend is passed in
// at each read.
PageReader list_all(RemotePath folder) {
    return [folder = std::move(folder)](DiskSourceBackend& backend, PageRequest page) {
        return backend.list_folder(folder, page.offset, page.limit);
    };
}

PageReader stream_all() {
    return [](DiskSourceBackend& backend, PageRequest page) { return backend.list_stream(page.offset, page.limit); };
}

// There are three outcomes: an error from a page read, an empty optional when stopped, or the
// entries. The first two drop everything collected so far.
std::expected<std::optional<CollectedEntries>, std::string> collect_pages(
    DiskSourceBackend& backend, const PageReader& read_page, bool photos_only, std::size_t page_limit,
    const std::function<void(std::size_t kept)>& progress, const std::function<bool()>& stop) {
    CollectedEntries out;
    std::optional<PageRequest> next = PageRequest{0, kRemotePageLimit};
    for (std::size_t pages = 0; next; ++pages) {
        // Reached only while another page is still due. With a limit of 2, a third page is not
        // read and the result is marked truncated, but a listing that ends after exactly two pages
        // is not.
        if (pages == page_limit) {
            out.truncated = true;
            break;
        }
        if (stop && stop()) return std::optional<CollectedEntries>();
        auto page = read_page(backend, *next);
        if (!page) return std::unexpected(std::move(page.error()));
        next = page->next_request();
        for (RemoteEntry& entry : page->items) {
            if (!photos_only || entry.is_photo()) out.entries.push_back(std::move(entry));
        }
        // Reports the running total of kept entries, so a page without photos can repeat the
        // previous number.
        if (progress) progress(out.entries.size());
    }
    return out;
}

}  // namespace kavelon_domain::disk

namespace kavelon_domain {

namespace {

std::string not_offered() { return std::string(i18n::tr(i18n::keys::the_source_does_not_offer_this_operation)); }

}  // namespace

// Unlike the other defaults this is not an error: the caller learns that presence is unknown.
std::expected<Presence, std::string> DiskSourceBackend::file_exists(const RemotePath&) {
    return Presence::CannotTell;
}

std::expected<void, std::string> DiskSourceBackend::create_folder(const RemotePath&) {
    return std::unexpected(not_offered());
}

std::expected<void, std::string> DiskSourceBackend::copy_file(const RemotePath&, const RemotePath&) {
    return std::unexpected(not_offered());
}

std::expected<std::vector<TrashedResource>, std::string> DiskSourceBackend::list_trash(std::uint64_t,
                                                                                       std::uint64_t) {
    return std::unexpected(not_offered());
}

std::expected<void, std::string> DiskSourceBackend::restore_from_trash(const RemotePath&) {
    return std::unexpected(not_offered());
}

std::expected<std::optional<ResourceVersion>, std::string> DiskSourceBackend::current_version(const RemotePath&) {
    return std::unexpected(not_offered());
}

std::expected<void, std::string> DiskSourceBackend::move_to_trash(std::span<const RemotePath>) {
    return std::unexpected(not_offered());
}

}  // namespace kavelon_domain
