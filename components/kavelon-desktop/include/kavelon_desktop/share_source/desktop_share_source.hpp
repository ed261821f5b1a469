#pragma once
// Public Disk links for anyone, without signing in: folder links through
// the public resources interface, album links through the album reader and
// its cache. Calls come from several threads at once; each runs its
// requests on the calling thread.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <atomic>
#include <memory>
#include <mutex>

#include "kavelon_app/backends/source_backends.hpp"
#include "kavelon_desktop/share_source/album_link.hpp"
#include "kavelon_yadisk/client.hpp"

namespace kavelon_desktop {

// The backend's runtime: made on the first call that needs the network and
// kept for the backend's life.
struct ShareRuntime {
    static constexpr unsigned WORKER_THREADS = 2;
    static constexpr std::string_view THREAD_NAME = "kavelon-share";
};

class DesktopShareSource final : public kavelon_app::ShareSourceBackend {
public:
    // The program's backend: its own NetworkTransport (one line on standard
    // error when it cannot be built) and the system clock.
    DesktopShareSource();
    // Tests: the transport (none: no HTTP client), the album clock and the
    // retries' sleeper.
    DesktopShareSource(std::shared_ptr<const kavelon_http::HttpTransport> transport,
                       std::shared_ptr<const album_link::AlbumClock> clock,
                       std::shared_ptr<const kavelon_http::Sleeper> sleeper);

    std::expected<kavelon_domain::RemotePage, kavelon_app::ShareAccessError> list_folder(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path,
        kavelon_domain::PageRequest request) override;
    std::expected<kavelon_domain::SourceBytes, kavelon_app::ShareAccessError> read_file(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) override;
    std::expected<std::optional<kavelon_domain::SourceBytes>, kavelon_app::ShareAccessError> read_preview(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path) override;

    std::expected<album_link::SharedAlbum, kavelon_app::ShareAccessError> ensure_album(
        const kavelon_domain::ShareLink& link);
    std::expected<std::optional<kavelon_domain::SourceBytes>, kavelon_app::ShareAccessError> download_album(
        const kavelon_domain::ShareLink& link, const kavelon_domain::RemotePath& path, album_link::FileKind kind);

    // How many runtimes were ever built (one at most).
    [[nodiscard]] unsigned runtimes_built() const { return runtimes_built_.load(); }

private:
    std::expected<std::shared_ptr<const ShareRuntime>, kavelon_app::ShareAccessError> runtime();
    std::expected<kavelon_yadisk::PublicDisk, std::string> disk(const kavelon_domain::ShareLink& link) const;

    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
    std::shared_ptr<const kavelon_http::Sleeper> sleeper_;
    album_link::CachedAlbums albums_;
    std::mutex runtime_mutex_;
    std::shared_ptr<const ShareRuntime> runtime_;
    std::atomic<unsigned> runtimes_built_{0};
};

// The repository error as a link error: API 404 is missing, 429 throttled.
kavelon_app::ShareAccessError share_error(const kavelon_domain::RepositoryError& error);

}  // namespace kavelon_desktop
