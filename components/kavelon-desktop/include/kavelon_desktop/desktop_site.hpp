#pragma once
// The site backend of the desktop program: a fresh SiteClient per call, run
// to completion on one single-threaded io context behind a lock, so site
// calls go out one at a time. Without a transport every call fails at once.

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavelon_app/backends/site_backend.hpp"
#include "kavelon_http/transport.hpp"
#include "kavelon_site_client/client.hpp"

namespace kavelon_desktop {

class DesktopSite final : public kavelon_app::SiteBackend {
public:
    static constexpr std::chrono::milliseconds PROBE_TIMEOUT{std::chrono::seconds(3)};
    static constexpr std::chrono::milliseconds REQUEST_TIMEOUT{std::chrono::seconds(8)};

    explicit DesktopSite(std::shared_ptr<const kavelon_http::HttpTransport> transport,
                         std::chrono::milliseconds probe_timeout = PROBE_TIMEOUT,
                         std::chrono::milliseconds request_timeout = REQUEST_TIMEOUT);

    std::expected<kavelon_app::site::Release, std::string> fetch_release(const std::vector<std::string>& hosts) override;
    std::expected<std::string, std::string> fetch_about(const std::vector<std::string>& hosts,
                                                        const std::string& language) override;
    std::expected<void, std::string> send_report(const std::vector<std::string>& hosts,
                                                 const kavelon_app::UsageReport& report) override;

    // A client over the transport for these hosts, or the error text.
    std::expected<std::unique_ptr<kavelon_site_client::SiteClient>, std::string> client(
        const std::vector<std::string>& hosts) const;
    [[nodiscard]] bool runtime_built() const;

private:
    // Takes the lock and runs the operation on the io context, built on
    // first use; a context that cannot be built is the error text.
    template <class T>
    std::expected<T, std::string> run(boost::asio::awaitable<T> operation);

    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
    std::chrono::milliseconds probe_timeout_;
    std::chrono::milliseconds request_timeout_;
    mutable std::mutex runtime_mutex_;
    std::unique_ptr<boost::asio::io_context> runtime_;
};

}  // namespace kavelon_desktop
