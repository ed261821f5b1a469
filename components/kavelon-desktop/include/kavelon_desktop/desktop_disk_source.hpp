#pragma once
// The signed-in user's Yandex Disk as a photo source. Every call blocks the
// calling worker thread and runs alone under one lock, held from the token
// read to the last byte: each call restores the token from the secret
// store afresh (refreshing it when due) and builds a Disk client for itself.
// Nothing of the token is kept between calls.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kavelon_auth/login.hpp"
#include "kavelon_auth/protocol.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_yadisk/client.hpp"

namespace kavelon_desktop {

// Every Disk request, every original's download and the token refreshes
// go through the one shared transport, unchanged.
using DiskTransport = kavelon_http::SharedTransport;

// "disk: оригинал «<path token>» — <detail>": a log line about one original
// that names the file only by its token.
[[nodiscard]] std::string original_record(const kavelon_domain::RemotePath& file, std::string_view detail);

class DesktopDiskSource final : public kavelon_domain::DiskSourceBackend {
public:
    // The program's source: a NetworkTransport (one line on standard error
    // when it cannot be built) and the desktop secret store.
    explicit DesktopDiskSource(std::optional<kavelon_auth::ClientCredentials> credentials);
    // Tests: the transport (none: no HTTP client could be built), the
    // secret store, the clock of token expiry and the retries' sleeper.
    DesktopDiskSource(std::optional<kavelon_auth::ClientCredentials> credentials,
                      std::shared_ptr<const kavelon_http::HttpTransport> transport,
                      std::shared_ptr<kavelon_auth::SecretBackend> secrets,
                      std::shared_ptr<const kavelon_auth::login::Clock> clock,
                      std::shared_ptr<const kavelon_http::Sleeper> sleeper);

    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath& folder,
                                                                       std::uint64_t offset,
                                                                       std::uint64_t limit) override;
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t offset,
                                                                       std::uint64_t limit) override;
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const kavelon_domain::RemotePath& file) override;
    std::expected<kavelon_domain::Presence, std::string> file_exists(const kavelon_domain::RemotePath& file) override;
    // This source has no server previews: none at once, without the lock.
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath& file) override;
    bool supports_stream() const override { return true; }

    // The Disk trash, a page at a time, and a restore that never overwrites.
    bool supports_trash() const override { return true; }
    std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> list_trash(std::uint64_t offset,
                                                                                       std::uint64_t limit) override;
    std::expected<void, std::string> restore_from_trash(const kavelon_domain::RemotePath& trashed) override;
    // The version from one listing of the parent (its first 1000 entries);
    // none for "/" (without a token read) and for a file not among them.
    std::expected<std::optional<kavelon_domain::ResourceVersion>, std::string> current_version(
        const kavelon_domain::RemotePath& file) override;
    // In order; the first failure ends it. The token is read even for none.
    std::expected<void, std::string> move_to_trash(std::span<const kavelon_domain::RemotePath> files) override;
    // An existing folder counts as made; a file at that path does not.
    std::expected<void, std::string> create_folder(const kavelon_domain::RemotePath& folder) override;
    // One server-side copy; a taken name is an error.
    std::expected<void, std::string> copy_file(const kavelon_domain::RemotePath& file,
                                               const kavelon_domain::RemotePath& target) override;

private:
    using Body = std::function<std::expected<void, std::string>(kavelon_yadisk::YandexDisk&)>;

    // Runs `body` under the lock with a client of a freshly restored token;
    // a body that throws becomes its failure text.
    std::expected<void, std::string> run(const Body& body);
    std::expected<kavelon_yadisk::YandexDisk, std::string> client() const;

    std::optional<kavelon_auth::ClientCredentials> credentials_;
    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
    std::shared_ptr<kavelon_auth::SecretBackend> secrets_;
    std::shared_ptr<const kavelon_auth::login::Clock> clock_;
    std::shared_ptr<const kavelon_http::Sleeper> sleeper_;
    std::mutex mutex_;
};

}  // namespace kavelon_desktop
