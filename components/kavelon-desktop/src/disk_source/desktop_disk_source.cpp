/*
 * Serves Disk requests for listings, originals, trash, versions and copies, giving each failure as
 * text. Public methods pass a lambda to run, directly or through fetch when a value must come
 * back. run takes the mutex, has client build a YandexDisk with a freshly restored token, and
 * calls the lambda with it, so requests on one object go one at a time and no token is kept in the
 * object between them. read_file alone goes past that client: it asks it for a link, then
 * downloads the link over the plain transport.
 */
#include "kavelon_desktop/desktop_disk_source.hpp"

#include <kavelon_http/media.hpp>
#include <kavelon_http/network_transport.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "network_clients.hpp"

namespace kavelon_desktop {
namespace {

using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
using kavelon_yadisk::YandexDisk;

constexpr const char* kLogTarget = "kavelon::disk_source";

// Turns a repository answer into a value or its error text. The void case is split off because
// such an answer has no value to move out.
template <class T>
std::expected<T, std::string> text_of(kavelon_domain::RepositoryResult<T> result) {
    auto outcome = result.get();
    if (!outcome) return std::unexpected(outcome.error().message());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*outcome);
    }
}

}  // namespace

// The log line carries the photo_key token of the path instead of the path itself; detail is
// appended as it is.
std::string original_record(const RemotePath& file, std::string_view detail) {
    return fmt::format("disk: оригинал «{}» — {}", kavelon_domain::photo_key::path_token(file.text()), detail);
}

DesktopDiskSource::DesktopDiskSource(std::optional<kavelon_auth::ClientCredentials> credentials,
                                     std::shared_ptr<kavelon_auth::SecretBackend> secrets)
    : DesktopDiskSource(std::move(credentials), program_transport("Kavelon: не удалось создать HTTP-клиент Яндекс Диска: "),
                        std::move(secrets),
                        std::make_shared<kavelon_auth::login::SystemClock>(),
                        std::make_shared<kavelon_yadisk::RuntimeSleeper>()) {}

// A null transport or absent credentials are accepted here; client() turns either into an error
// text at each request.
DesktopDiskSource::DesktopDiskSource(std::optional<kavelon_auth::ClientCredentials> credentials,
                                     std::shared_ptr<const kavelon_http::HttpTransport> transport,
                                     std::shared_ptr<kavelon_auth::SecretBackend> secrets,
                                     std::shared_ptr<const kavelon_auth::login::Clock> clock,
                                     std::shared_ptr<const kavelon_http::Sleeper> sleeper)
    : credentials_(std::move(credentials)),
      transport_(std::move(transport)),
      secrets_(std::move(secrets)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)) {}

// Checks what needs no network first: transport, credentials, then the token. The same transport
// serves both the sign-in exchange and the Disk requests.
std::expected<YandexDisk, std::string> DesktopDiskSource::client() const {
    if (!transport_) return std::unexpected(std::string(i18n::tr(i18n::keys::there_is_no_http_client_for_yandex_disk)));
    if (!credentials_) return std::unexpected(std::string(i18n::tr(i18n::keys::signing_in_to_yandex_is_not_available)));
    kavelon_auth::KeyringTokenStore store(secrets_);
    const kavelon_auth::YandexOAuth oauth(transport_);
    auto token = kavelon_auth::login::restore_token(oauth, store, *clock_, *credentials_);
    if (!token) return std::unexpected(token.error().display_text());
    // The restore itself went well but found no token, which gets its own text asking the user to
    // sign in.
    if (!*token) return std::unexpected(std::string(i18n::tr(i18n::keys::you_need_to_sign_in_to_yandex)));
    return YandexDisk((*token)->access_token, transport_, sleeper_, DISK_RETRY, DISK_POLL);
}

std::expected<void, std::string> DesktopDiskSource::run(const Body& body) {
    // Held until body returns, so a long download keeps other requests on this object waiting, and
    // the token is never restored by two of them at once.
    const std::lock_guard lock(mutex_);
    try {
        auto disk = client();
        if (!disk) return std::unexpected(std::move(disk.error()));
        return body(*disk);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string(i18n::tr(i18n::keys::unexpected_failure)));
    }
}

// run carries only success or an error, so the value leaves through a local that the lambda fills.
// T therefore has to be default constructible, and the empty value is never returned on failure.
template <class T, class Call>
std::expected<T, std::string> DesktopDiskSource::fetch(Call&& call) {
    T value{};
    auto done = run([&](YandexDisk& disk) -> std::expected<void, std::string> {
        auto answer = text_of(call(disk));
        if (!answer) return std::unexpected(std::move(answer.error()));
        value = std::move(*answer);
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return value;
}

std::expected<RemotePage, std::string> DesktopDiskSource::list_folder(const RemotePath& folder, std::uint64_t offset,
                                                                      std::uint64_t limit) {
    return fetch<RemotePage>([&](YandexDisk& disk) { return disk.list_folder(folder, {offset, limit}); });
}

std::expected<RemotePage, std::string> DesktopDiskSource::list_stream(std::uint64_t offset, std::uint64_t limit) {
    return fetch<RemotePage>([&](YandexDisk& disk) { return disk.list_stream({offset, limit}); });
}

// A failed request stays an error and is never reported as Gone, so a caller can tell a missing
// file from a lost connection.
std::expected<kavelon_domain::Presence, std::string> DesktopDiskSource::file_exists(const RemotePath& file) {
    auto present = fetch<bool>([&](YandexDisk& disk) { return disk.exists(file); });
    if (!present) return std::unexpected(std::move(present.error()));
    return *present ? kavelon_domain::Presence::Exists : kavelon_domain::Presence::Gone;
}

std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> DesktopDiskSource::read_preview(
    const RemotePath&) {
    // This is a success with no preview in it, not an error, and it needs neither the lock nor the
    // token.
    return std::nullopt;
}

// Gets a download link, fetches it, checks the status and reads the body up to a cap. The bytes
// are filled in only after all of these succeed.
std::expected<kavelon_domain::SourceBytes, std::string> DesktopDiskSource::read_file(const RemotePath& file) {
    kavelon_domain::SourceBytes bytes;
    auto done = run([&](YandexDisk& disk) -> std::expected<void, std::string> {
        auto link = text_of(disk.download_href(file));
        if (!link) return std::unexpected(std::move(link.error()));
        // The clock starts after the link has arrived, so the logged milliseconds cover the
        // download alone, not the token or the link request.
        const auto start = std::chrono::steady_clock::now();
        // The link is fetched without the token: it may lead to any host.
        auto download = kavelon_http::media::send_media_get(*transport_, *link);
        if (!download) return std::unexpected(download.error().display_text());
        const std::uint16_t status = download->response.status;
        // Any status from 200 to 299 passes: 206 goes on to the body, 304 and 404 do not. The log
        // gets the path token, while the text for the user names the real path.
        if (status < 200 || status > 299) {
            LOG_WARN(kLogTarget, "{}", original_record(file, fmt::format("HTTP {} за {} мс", status, elapsed_ms(start))));
            return std::unexpected(
                i18n::tr_format(i18n::keys::yandex_disk_did_not_return_the_file,
                                {{"status", i18n::Arg::integer(status)}, {"path", i18n::Arg::text(file.text())}}));
        }
        // Taken now because the next statement moves download away; status was copied earlier for
        // the same reason.
        const unsigned redirects = download->redirects;
        auto body = std::move(*download).read_capped(kavelon_http::MAX_MEDIA_BYTES);
        if (!body) return std::unexpected(body.error().display_text());
        // The size is logged before the body is moved out. Whole units only: 1536 bytes are
        // written as 1 and 1000 bytes as 0.
        LOG_INFO(kLogTarget, "{}",
                 original_record(file, fmt::format("HTTP {}, {} КБ, редиректов {}, {} мс", status, body->size() / 1024,
                                                   redirects, elapsed_ms(start))));
        bytes = std::move(*body);
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return bytes;
}

std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> DesktopDiskSource::list_trash(
    std::uint64_t offset, std::uint64_t limit) {
    return fetch<std::vector<kavelon_domain::TrashedResource>>(
        [&](YandexDisk& disk) { return disk.list_trash({offset, limit}); });
}

std::expected<void, std::string> DesktopDiskSource::restore_from_trash(const RemotePath& trashed) {
    // With no value to carry out, the lambda's answer is already what run returns, so fetch is not
    // needed.
    return run([&](YandexDisk& disk) { return text_of(disk.restore_from_trash(trashed, false)); });
}

std::expected<std::optional<kavelon_domain::ResourceVersion>, std::string> DesktopDiskSource::current_version(
    const RemotePath& file) {
    const auto parent = file.parent();
    // A path without a parent cannot be looked up in a listing, so the answer is empty without any
    // request.
    if (!parent) return std::nullopt;
    std::optional<kavelon_domain::ResourceVersion> version;
    auto done = run([&](YandexDisk& disk) -> std::expected<void, std::string> {
        // The version is read from the parent's listing, one request starting at offset 0 with
        // kRemotePageLimit as the limit.
        auto page = text_of(disk.list_folder(*parent, {0, kavelon_domain::kRemotePageLimit}));
        if (!page) return std::unexpected(std::move(page.error()));
        for (const auto& entry : page->items) {
            // The match is by exact path text. When no listed entry matches, version stays empty
            // and the call still succeeds.
            if (entry.path.text() == file.text()) {
                version = entry.version();
                break;
            }
        }
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return version;
}

std::expected<void, std::string> DesktopDiskSource::move_to_trash(std::span<const RemotePath> files) {
    return run([&](YandexDisk& disk) { return text_of(disk.move_to_trash(files)); });
}

std::expected<void, std::string> DesktopDiskSource::create_folder(const RemotePath& folder) {
    return run([&](YandexDisk& disk) { return text_of(disk.create_folder(folder)); });
}

std::expected<void, std::string> DesktopDiskSource::copy_file(const RemotePath& file, const RemotePath& target) {
    return run([&](YandexDisk& disk) { return text_of(disk.copy(file, target, false)); });
}

}  // namespace kavelon_desktop
