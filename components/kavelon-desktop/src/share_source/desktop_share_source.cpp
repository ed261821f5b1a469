/*
 * Serves the folders, files and previews behind a public share link, choosing between two routes.
 * The root of a legacy album link is paged out of an album held in albums_, which ensure_album
 * fills on a miss; other listings go through a PublicDisk client made for that call. File reads on
 * a legacy link try the album first and fall back to the disk route when it has no such original.
 * Failures leave as ShareAccessError values, and the runtime is made once, on first need, under a
 * mutex.
 */
#include "kavelon_desktop/share_source/desktop_share_source.hpp"

#include <limits>

#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "network_clients.hpp"

namespace kavelon_desktop {

namespace {

using kavelon_app::ShareAccessError;
using kavelon_domain::RemotePath;
using kavelon_domain::ShareLink;

constexpr const char* kLogTarget = "kavelon::share_source";

// Wraps a bare message with both flags false, for failures that carry no HTTP status, such as a
// missing client.
ShareAccessError plain(std::string message) { return {std::move(message), false, false}; }

std::string no_client() { return std::string(i18n::tr(i18n::keys::there_is_no_http_client_for_yandex_disk)); }

// Both conditions matter: a deeper path of a legacy link is listed through the disk client, like a
// folder link.
bool is_album_root(const ShareLink& link, const RemotePath& path) {
    return path.text() == "/" && link.is_legacy_a_link();
}

}  // namespace

// The status counts only when the error came from the API, so a 404 or 429 left in another kind of
// error sets no flag. An Api error with status 429 becomes {message, false, true}.
ShareAccessError share_error(const kavelon_domain::RepositoryError& error) {
    const bool api = error.kind == kavelon_domain::RepositoryErrorKind::Api;
    return {error.message(), api && error.status == 404, api && error.status == 429};
}

DesktopShareSource::DesktopShareSource()
    : DesktopShareSource(program_transport("Kavelon: не удалось создать HTTP-клиент публичных ссылок: "), std::make_shared<album_link::SystemAlbumClock>(),
                         std::make_shared<kavelon_yadisk::RuntimeSleeper>()) {}

// A null transport is accepted here. It surfaces later as the no_client message, from whichever
// step first needs the network.
DesktopShareSource::DesktopShareSource(std::shared_ptr<const kavelon_http::HttpTransport> transport,
                                       std::shared_ptr<const album_link::AlbumClock> clock,
                                       std::shared_ptr<const kavelon_http::Sleeper> sleeper)
    : transport_(std::move(transport)), sleeper_(std::move(sleeper)), albums_(std::move(clock)) {}

std::expected<std::shared_ptr<const ShareRuntime>, ShareAccessError> DesktopShareSource::runtime() {
    // Held only to find or make the runtime, never while a request runs.
    std::lock_guard lock(runtime_mutex_);
    // Later calls share the first runtime, so runtimes_built_ rises only when one is really made.
    // Callers get a shared pointer, which stays valid after the lock is released.
    if (!runtime_) {
        runtime_ = std::make_shared<const ShareRuntime>();
        ++runtimes_built_;
    }
    return runtime_;
}

// Errors are plain text because neither refusal comes from an HTTP answer; callers wrap them with
// plain(). A link to a single file is refused here, before any request is sent.
std::expected<kavelon_yadisk::PublicDisk, std::string> DesktopShareSource::disk(const ShareLink& link) const {
    if (!transport_) return std::unexpected(no_client());
    if (link.kind == kavelon_domain::ShareKind::File) {
        const std::string single_file(i18n::tr(i18n::keys::the_link_leads_to_a_single_file));
        return std::unexpected(kavelon_domain::RepositoryError::unsupported(single_file).message());
    }
    return kavelon_yadisk::PublicDisk(link, transport_, sleeper_, kavelon_http::RetryPolicy{});
}

std::expected<kavelon_domain::RemotePage, ShareAccessError> DesktopShareSource::list_folder(
    const ShareLink& link, const RemotePath& path, kavelon_domain::PageRequest request) {
    if (is_album_root(link, path)) {
        auto album = ensure_album(link);
        if (!album) return std::unexpected(std::move(album.error()));
        const auto& entries = (*album)->entries;
        const std::uint64_t n = entries.size();
        // offset + limit could wrap around for a huge limit, so that case is caught by subtraction
        // and means "to the end".
        const std::uint64_t end =
            request.limit > std::numeric_limits<std::uint64_t>::max() - request.offset ? n
                                                                                        : std::min(n, request.offset + request.limit);
        // An offset past the end gives an empty page instead of an iterator out of range. With 10
        // entries, offset 8 and limit 5 yield entries 8 and 9; offset 20 yields none, while total
        // is still 10.
        const std::uint64_t begin = std::min(request.offset, n);
        kavelon_domain::RemotePage page;
        page.items.assign(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                          entries.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
        page.total = n;
        page.offset = request.offset;
        page.limit = request.limit;
        return page;
    }
    if (auto rt = runtime(); !rt) return std::unexpected(std::move(rt.error()));
    auto client = disk(link);
    if (!client) return std::unexpected(plain(std::move(client.error())));
    auto page = client->list_folder(path, request).get();
    if (!page) return std::unexpected(share_error(page.error()));
    return std::move(*page);
}

std::expected<kavelon_domain::SourceBytes, ShareAccessError> DesktopShareSource::read_file(const ShareLink& link,
                                                                                             const RemotePath& path) {
    if (link.is_legacy_a_link()) {
        auto got = download_album(link, path, album_link::FileKind::Original);
        if (!got) return std::unexpected(std::move(got.error()));
        // Three outcomes are told apart: an error has already ended the read, a filled optional is
        // the file, and an empty one goes on to the disk route.
        if (*got) return std::move(**got);
        // No original in the album: the path may still be a file of the link.
    }
    if (!transport_) return std::unexpected(plain(no_client()));
    if (auto rt = runtime(); !rt) return std::unexpected(std::move(rt.error()));
    auto client = disk(link);
    if (!client) return std::unexpected(plain(std::move(client.error())));
    // Reading takes two steps: the disk client resolves the path to a download address, then the
    // bytes are fetched from that address over the same transport.
    auto href = client->download_href(path).get();
    if (!href) return std::unexpected(share_error(href.error()));
    auto got = album_link::download_file(*transport_, *href, path, album_link::FileKind::Original, kLogTarget);
    if (!got) return std::unexpected(std::move(got.error().error));
    return std::move(*got);
}

std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> DesktopShareSource::read_preview(
    const ShareLink& link, const RemotePath& path) {
    // A folder link has no previews of its own: nothing to ask.
    if (!link.is_legacy_a_link()) return std::nullopt;
    // An album that cannot be read counts as "no preview" and not as an error, whereas a failure
    // of the download below is passed on to the caller.
    if (!ensure_album(link)) return std::nullopt;
    return download_album(link, path, album_link::FileKind::Preview);
}

std::expected<album_link::SharedAlbum, ShareAccessError> DesktopShareSource::ensure_album(const ShareLink& link) {
    // The cache is asked before the transport is checked, so an album already held is served even
    // without an HTTP client.
    if (auto hit = albums_.get(link)) return hit;
    if (!transport_) return std::unexpected(plain(no_client()));
    const std::string token = link.log_token();
    LOG_INFO(kLogTarget, "share: читаю альбом {}", token);
    const auto start = std::chrono::steady_clock::now();
    if (auto rt = runtime(); !rt) {
        LOG_ERROR(kLogTarget, "share: альбом {} не прочитан: {}", token, rt.error().message);
        return std::unexpected(std::move(rt.error()));
    }
    auto read = album_link::fetch_album(*transport_, link);
    if (!read) {
        LOG_WARN(kLogTarget, "share: альбом {} не прочитан: {}", token, read.error().message);
        return std::unexpected(std::move(read.error()));
    }
    LOG_INFO(kLogTarget, "share: альбом {} — кадров {} за {} мс", token, read->entries.size(), elapsed_ms(start));
    auto album = std::make_shared<const album_link::AlbumContents>(std::move(*read));
    // Stored only after a complete read, so a failed attempt leaves nothing behind and the next
    // call tries again.
    albums_.put(link, album);
    return album;
}

// An empty optional inside a successful result means the album has no such file; read_file relies
// on that difference to choose its fallback.
std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> DesktopShareSource::download_album(
    const ShareLink& link, const RemotePath& path, album_link::FileKind kind) {
    if (!transport_) return std::unexpected(plain(no_client()));
    if (auto rt = runtime(); !rt) return std::unexpected(std::move(rt.error()));
    return album_link::download_album_file(*transport_, albums_, link, path, kind);
}

}  // namespace kavelon_desktop
