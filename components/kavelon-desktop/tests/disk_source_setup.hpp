/*
 * Joins fake Disk and OAuth servers, a fixed clock and an in-memory secret store into one setup,
 * from which a test takes a ready source or the separate pieces. A request goes through
 * SplitTransport, which picks the server by the address. The secrets and the clock are shared with
 * the sources made here, so a token changed later also reaches a source that already exists.
 */
#pragma once
// A DesktopDiskSource over the loopback Disk and OAuth fakes, with a token
// in an in-memory secret store.

#include <kavelon_http_testing/disk_fake.hpp>
#include <kavelon_http_testing/routing_transport.hpp>

#include <memory>

#include "kavelon_auth/store.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_desktop/desktop_disk_source.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_desktop::testing {

// The provider's address to the OAuth fake, everything else to the Disk's
// server.
class SplitTransport final : public kavelon_http::HttpTransport {
public:
    SplitTransport(std::shared_ptr<const kavelon_http::HttpTransport> disk,
                   std::shared_ptr<const kavelon_http::HttpTransport> oauth)
        : disk_(std::move(disk)), oauth_(std::move(oauth)) {}

    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override {
        // The server is picked before the request is moved into the call, so the address is still
        // there to be read.
        return pick(request).send(std::move(request));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest request) const override {
        return pick(request).send_stream(std::move(request));
    }

private:
    const kavelon_http::HttpTransport& pick(const kavelon_http::HttpRequest& r) const {
        // Decided by the start of the address alone. Whatever is not the OAuth origin goes to the
        // Disk's server, media and upload hosts included.
        return r.url.starts_with(kavelon_http_testing::OAUTH_ORIGIN) ? *oauth_ : *disk_;
    }
    std::shared_ptr<const kavelon_http::HttpTransport> disk_;
    std::shared_ptr<const kavelon_http::HttpTransport> oauth_;
};

// Returns at once, so retries follow each other without slowing the tests.
struct ImmediateSleeper final : kavelon_http::Sleeper {
    void sleep(kavelon_http::RetryDuration) const override {}
};

inline const kavelon_auth::ClientCredentials kCredentials{"client-1", std::nullopt};
inline const std::string kTokenAccount(kavelon_auth::TOKEN_ACCOUNT);

// For valid paths: value() throws on a refused one, which fails the test at that spot.
inline kavelon_domain::RemotePath path(std::string_view text) { return kavelon_domain::RemotePath::parse(text).value(); }
// The time the fake clock starts at. Tests write expiries relative to it, such as kNow + 60.
inline constexpr std::int64_t kNow = 1'800'000'000;

// The order of the members matters: the transport is built from disk and oauth, so both must be
// declared before it.
struct DiskSourceSetup {
    kavelon_http_testing::DiskServer disk;
    kavelon_auth_testing::OAuthServer oauth{kCredentials};
    std::shared_ptr<kavelon_auth_testing::MemorySecretBackend> secrets =
        std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    std::shared_ptr<kavelon_auth_testing::FakeClock> clock = std::make_shared<kavelon_auth_testing::FakeClock>(kNow);
    std::shared_ptr<const kavelon_http::HttpTransport> transport =
        std::make_shared<SplitTransport>(disk.transport(), oauth.transport());

    // Starts signed in, with a token the Disk fake accepts and that has neither an expiry nor a
    // refresh token.
    DiskSourceSetup() { store_token(kavelon_http_testing::DiskFake::kToken, std::nullopt, std::nullopt); }

    // Replaces the stored entry as a whole: a refresh token or expiry left out here is gone, not
    // kept from before.
    void store_token(std::string access, std::optional<std::string> refresh, std::optional<std::int64_t> expires) {
        kavelon_domain::OAuthToken token;
        token.access_token = std::move(access);
        token.refresh_token = std::move(refresh);
        if (expires) token.expires_at = kavelon_domain::Timestamp(*expires);
        secrets->put(std::string(kavelon_auth::TOKEN_ACCOUNT), token.to_json());
    }

    std::shared_ptr<DesktopDiskSource> source(std::optional<kavelon_auth::ClientCredentials> credentials = kCredentials,
                                              bool with_transport = true) const {
        // Without a transport the source gets a null pointer, the case it must report itself.
        return std::make_shared<DesktopDiskSource>(std::move(credentials), with_transport ? transport : nullptr,
                                                   secrets, clock, std::make_shared<ImmediateSleeper>());
    }
};

}  // namespace kavelon_desktop::testing
