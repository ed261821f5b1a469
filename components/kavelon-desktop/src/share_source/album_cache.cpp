/*
 * Downloads single files of a shared album and keeps the album listings they are looked up in. A
 * request goes through the cache first, and only a missing or expired listing is fetched; the
 * listing then gives the file's address, and the file is downloaded from it. Addresses carry
 * signatures that run out, so a 401 or 403 drops the cached listing, reads the album anew and
 * tries once more. The cache is shared between threads under one mutex, which is not held during
 * network requests.
 */
#include <kavelon_http/media.hpp>

#include <fmt/format.h>


#include "kavelon_base/log.hpp"
#include "kavelon_desktop/share_source/album_link.hpp"
#include "network_clients.hpp"

namespace kavelon_desktop::album_link {

namespace {

constexpr const char* kLogTarget = "kavelon::share_source::album_link";

}  // namespace

std::string_view kind_word(FileKind kind) { return kind == FileKind::Preview ? "превью" : "оригинал"; }

// Gives the log a reason for a status. Status 0, which download_file uses when no usable answer
// came, ends in the general text at the bottom.
std::string_view failure_reason(std::uint16_t status) {
    if (status == 401 || status == 403) return "подпись ссылки устарела";
    if (status == 404 || status == 410) return "файл больше не существует";
    if (status == 429) return "слишком много запросов";
    if (status >= 500 && status <= 599) return "ошибка сервера";
    return "загрузка не удалась";
}

// Kilobytes are rounded to the nearest whole: 1536 bytes give (1536 + 512) / 1024 = 2. Megabytes
// keep one decimal, so 1572864 bytes read as 1.5.
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} Б", bytes);
    if (bytes < 1024 * 1024) return fmt::format("{} КБ", (bytes + 512) / 1024);
    return fmt::format("{:.1f} МБ", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Fetches one address and returns the whole body. A failure carries the HTTP status beside the
// error, and download_album_file decides by that status whether a new listing could help.
std::expected<kavelon_domain::SourceBytes, DownloadFailure> download_file(const kavelon_http::HttpTransport& transport,
                                                                         const std::string& url,
                                                                         const kavelon_domain::RemotePath& path,
                                                                         FileKind kind, std::string_view log_target) {
    const auto start = std::chrono::steady_clock::now();
    const std::string_view word = kind_word(kind);
    auto download = kavelon_http::media::send_media_get(transport, url);
    // Status 0 marks a failure without an HTTP answer, so it can't be mistaken for an expired
    // address.
    if (!download) return std::unexpected(DownloadFailure{{download.error().message, false, false}, 0});
    const std::uint16_t status = download->response.status;
    if (status < 200 || status > 299) {
        LOG_WARN(log_target, "{}",
                 file_record(word, path.text(),
                             fmt::format("HTTP {} за {} мс: {}", status, elapsed_ms(start), failure_reason(status))));
        // The first flag is set for a file that is gone (404, 410), the second for too many
        // requests (429).
        return std::unexpected(
            DownloadFailure{{fmt::format("Яндекс Диск не отдал файл ({}): {}", status, path.text()),
                             status == 404 || status == 410, status == 429},
                            status});
    }
    // Copied out now because read_capped consumes the download on the next line.
    const unsigned redirects = download->redirects;
    // The body is read up to MAX_MEDIA_BYTES, so one answer can't take memory without limit.
    auto body = std::move(*download).read_capped(kavelon_http::MAX_MEDIA_BYTES);
    if (!body) return std::unexpected(DownloadFailure{{body.error().message, false, false}, 0});
    const std::string size = size_text(body->size());
    // Previews are logged at debug level and originals at info, with redirects and time.
    if (kind == FileKind::Preview) {
        LOG_DEBUG(log_target, "{}", file_record(word, path.text(), fmt::format("HTTP {}, {}", status, size)));
    } else {
        LOG_INFO(log_target, "{}",
                 file_record(word, path.text(),
                             fmt::format("HTTP {}, {}, редиректов {}, {} мс", status, size, redirects,
                                         elapsed_ms(start))));
    }
    return std::move(*body);
}

// An entry exactly ALBUM_TTL old is already expired.
bool CachedAlbums::expired(const CachedAlbum& entry, std::chrono::steady_clock::time_point now) const {
    // A clock that went back counts as fresh.
    return now >= entry.stored_at && now - entry.stored_at >= ALBUM_TTL;
}

// Gives null for a link that is not held or has expired; an expired entry is dropped on the way.
// The shared pointer keeps the contents alive for the caller even if another thread removes the
// entry right after.
SharedAlbum CachedAlbums::get(const kavelon_domain::ShareLink& link) {
    const std::string key = link.api_key();
    const auto now = clock_->now();
    std::lock_guard lock(mutex_);
    auto it = cached_.find(key);
    if (it == cached_.end()) return nullptr;
    if (expired(it->second, now)) {
        cached_.erase(it);
        return nullptr;
    }
    return it->second.contents;
}

void CachedAlbums::put(const kavelon_domain::ShareLink& link, SharedAlbum contents) {
    std::string key = link.api_key();
    const auto now = clock_->now();
    std::lock_guard lock(mutex_);
    // Sweeps out every expired entry, not only this link's. Links nobody asks for again would
    // otherwise stay forever, since get() drops only the one it looks up.
    std::erase_if(cached_, [&](const auto& entry) { return expired(entry.second, now); });
    // An entry already held for the link is replaced and its age starts again at zero.
    cached_.insert_or_assign(std::move(key), CachedAlbum{std::move(contents), now});
}

void CachedAlbums::remove(const kavelon_domain::ShareLink& link) {
    const std::string key = link.api_key();
    std::lock_guard lock(mutex_);
    cached_.erase(key);
}

// The lock is released between get() and put(), so two threads that miss together both fetch the
// album, and the later put() stays. Failures are not cached: the next call tries again.
std::expected<SharedAlbum, ShareAccessError> cached_or_fetched(const kavelon_http::HttpTransport& transport,
                                                               CachedAlbums& albums,
                                                               const kavelon_domain::ShareLink& link) {
    if (auto hit = albums.get(link)) return hit;
    auto read = fetch_album(transport, link);
    if (!read) return std::unexpected(std::move(read.error()));
    auto album = std::make_shared<const AlbumContents>(std::move(*read));
    albums.put(link, album);
    return album;
}

// An empty optional means the listing has no address of this kind for the path, which is not an
// error. An error means the album or the file could not be read.
std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> download_album_file(
    const kavelon_http::HttpTransport& transport, CachedAlbums& albums, const kavelon_domain::ShareLink& link,
    const kavelon_domain::RemotePath& path, FileKind kind) {
    auto album = cached_or_fetched(transport, albums, link);
    if (!album) return std::unexpected(std::move(album.error()));
    const std::string_view word = kind_word(kind);
    // Left only by a return, after two download attempts at most. The address is looked up on each
    // pass, because the second listing brings new ones and may no longer hold the file.
    for (bool read_again = false;;) {
        auto url = (*album)->url(path.text(), kind == FileKind::Preview);
        if (!url) return std::nullopt;
        auto got = download_file(transport, *url, path, kind, kLogTarget);
        if (got) return std::move(*got);
        const std::uint16_t status = got.error().status;
        // The second refusal is final whatever its status, so a service that keeps answering 403
        // can't cause endless reading.
        if (read_again) {
            LOG_WARN(kLogTarget, "{}",
                     file_record(word, path.text(), fmt::format("отказ повторной попытки: {}", failure_reason(status))));
            return std::unexpected(std::move(got.error().error));
        }
        // Other failures, such as 404, 429 or a lost connection, would not be cured by new
        // addresses.
        if (status != 401 && status != 403) return std::unexpected(std::move(got.error().error));
        LOG_INFO(kLogTarget, "{}",
                 file_record(word, path.text(), fmt::format("ссылка устарела (HTTP {}), перечитываю альбом", status)));
        // Removed before the fetch: if reading the album fails, the stale addresses are not handed
        // to the next caller.
        albums.remove(link);
        auto reread = fetch_album(transport, link);
        if (!reread) {
            LOG_WARN(kLogTarget, "{}",
                     file_record(word, path.text(), fmt::format("ссылка устарела (HTTP {}), альбом не перечитан: {}",
                                                                status, reread.error().message)));
            return std::unexpected(std::move(reread.error()));
        }
        album = std::make_shared<const AlbumContents>(std::move(*reread));
        albums.put(link, *album);
        read_again = true;
    }
}

}  // namespace kavelon_desktop::album_link
