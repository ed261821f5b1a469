/*
 * Runs the site client's coroutines to their end and hands back plain std::expected results. Each
 * request builds a SiteClient for the given hosts, passes its awaitable to run, and turns failures
 * at either level into one display string. The io_context is made on the first run and then
 * reused; runtime_mutex_ guards it, so requests on one DesktopSite go one after another.
 */
#include "kavelon_desktop/desktop_site.hpp"

namespace kavelon_desktop {

namespace sc = kavelon_site_client;

DesktopSite::DesktopSite(std::shared_ptr<const kavelon_http::HttpTransport> transport,
                         std::chrono::milliseconds probe_timeout, std::chrono::milliseconds request_timeout)
    : transport_(std::move(transport)), probe_timeout_(probe_timeout), request_timeout_(request_timeout) {}

std::expected<std::unique_ptr<sc::SiteClient>, std::string> DesktopSite::client(const std::vector<std::string>& hosts) const {
    // Tested before the hosts, so a null transport never reaches a SiteClient.
    if (!transport_) return std::unexpected(std::string("the site HTTP client is unavailable"));
    auto endpoints = sc::SiteEndpoints::from_hosts(hosts);
    if (!endpoints) return std::unexpected(endpoints.error().display_text());
    return std::make_unique<sc::SiteClient>(std::move(*endpoints), transport_, probe_timeout_, request_timeout_);
}

bool DesktopSite::runtime_built() const {
    // run holds this mutex for a whole operation, so this call can wait as long as a request
    // takes.
    std::lock_guard lock(runtime_mutex_);
    return runtime_ != nullptr;
}

template <class T>
std::expected<T, std::string> DesktopSite::run(boost::asio::awaitable<T> operation) {
    // The lock guard releases on an exception too, so a call that throws
    // leaves the backend usable.
    std::lock_guard lock(runtime_mutex_);
    if (!runtime_) {
        try {
            // The hint of 1 fits because the mutex lets one thread at a time use the context.
            runtime_ = std::make_unique<boost::asio::io_context>(1);
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));  // the next call tries again
        }
    }
    return sc::run_to_completion(*runtime_, std::move(operation));
}

std::expected<kavelon_app::site::Release, std::string> DesktopSite::fetch_release(const std::vector<std::string>& hosts) {
    auto made = client(hosts);
    if (!made) return std::unexpected(std::move(made.error()));
    // The client stays in `made` until run returns, so the coroutine can use it throughout.
    auto release = run((*made)->fetch_release());
    // Two layers: the outer error comes from running the operation, the inner one from the site
    // client itself.
    if (!release) return std::unexpected(std::move(release.error()));
    if (!*release) return std::unexpected(release->error().display_text());
    return std::move(**release);
}

std::expected<std::string, std::string> DesktopSite::fetch_about(const std::vector<std::string>& hosts,
                                                                 const std::string& language) {
    auto made = client(hosts);
    if (!made) return std::unexpected(std::move(made.error()));
    auto text = run((*made)->fetch_about(language));
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::unexpected(text->error().display_text());
    return std::move(**text);
}

std::expected<void, std::string> DesktopSite::send_report(const std::vector<std::string>& hosts,
                                                          const kavelon_app::UsageReport& report) {
    auto made = client(hosts);
    if (!made) return std::unexpected(std::move(made.error()));
    auto sent = run((*made)->send_stats(report));
    if (!sent) return std::unexpected(std::move(sent.error()));
    if (!*sent) return std::unexpected(sent->error().display_text());
    return {};
}

}  // namespace kavelon_desktop
