/*
 * Answers folder requests for a public share link by passing them, with the link, to a backend.
 * Structured access errors become text in the interface language on the way back, so callers see
 * only strings. The trash and stream requests never reach the backend and fail with a fixed text.
 */
#include "kavelon_app/backends/share_folder_source.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

// Success moves the payload out unchanged, so an empty preview stays a success holding nothing;
// only a failure goes through describe().
template <class T>
std::expected<T, std::string> described(const kavelon_domain::ShareLink& link, std::expected<T, ShareAccessError> got) {
    if (!got) return std::unexpected(ShareFolderSource::describe(link, got.error()));
    return std::move(*got);
}

std::string no_trash() { return std::string(i18n::tr(keys::the_disk_trash_is_available_in_the)); }

}  // namespace

std::string ShareFolderSource::describe(const kavelon_domain::ShareLink& link, const ShareAccessError& error) {
    // The order decides the text: an error that is both throttled and missing is told as
    // throttling, and the backend's own message is used only when neither flag is set.
    if (error.throttled) return std::string(i18n::tr(keys::yandex_disk_is_limiting_requests_to_the));
    if (error.missing) {
        // An old album link gets its own wording, since the other text speaks of a folder.
        return std::string(i18n::tr(link.is_legacy_a_link() ? keys::the_yandex_photos_album_could_not_be
                                                            : keys::the_public_link_is_unavailable_the_folder));
    }
    return error.message;
}

std::expected<kavelon_domain::RemotePage, std::string> ShareFolderSource::list_folder(
    const kavelon_domain::RemotePath& folder, std::uint64_t offset, std::uint64_t limit) {
    return described(link_, backend_->list_folder(link_, folder, {offset, limit}));
}

std::expected<kavelon_domain::SourceBytes, std::string> ShareFolderSource::read_file(
    const kavelon_domain::RemotePath& file) {
    return described(link_, backend_->read_file(link_, file));
}

std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> ShareFolderSource::read_preview(
    const kavelon_domain::RemotePath& file) {
    return described(link_, backend_->read_preview(link_, file));
}

std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> ShareFolderSource::list_trash(
    std::uint64_t, std::uint64_t) {
    // Offset and limit are ignored: even the first page is an error, not an empty list.
    return std::unexpected(no_trash());
}

std::expected<void, std::string> ShareFolderSource::restore_from_trash(const kavelon_domain::RemotePath&) {
    return std::unexpected(no_trash());
}

std::expected<kavelon_domain::RemotePage, std::string> ShareFolderSource::list_stream(std::uint64_t,
                                                                                      std::uint64_t) {
    return std::unexpected(std::string(i18n::tr(keys::the_photo_stream_is_unavailable_in_this)));
}

}  // namespace kavelon_app
