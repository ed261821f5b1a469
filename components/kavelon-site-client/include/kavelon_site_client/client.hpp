#pragma once
// The client of the product's site service. Before every operation it
// probes "/healthz" on each base address (the last good one first) and
// sends the request to the first that answers 2xx. Every exchange races a
// deadline, so a call ends within hosts × probe deadline + request
// deadline. Operations are coroutines on the caller's io_context; the
// blocking transport runs on a thread of its own that a lost race abandons
// and asks to stop. The client's destructor waits for abandoned exchanges to
// end, so none runs on into the process's exit.

#include <kavelon_http/transport.hpp>
#include <kavelon_site_client/endpoints.hpp>
#include <kavelon_site_client/error.hpp>
#include <kavelon_site_client/model.hpp>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavelon_site_client {

namespace asio = boost::asio;

class SiteClient {
public:
    SiteClient(SiteEndpoints endpoints, std::shared_ptr<const kavelon_http::HttpTransport> transport,
               std::chrono::milliseconds probe_timeout, std::chrono::milliseconds request_timeout);
    ~SiteClient();
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    asio::awaitable<std::expected<Release, SiteError>> fetch_release();
    // `language` is trimmed and must be 1 to 16 of a-z, 0-9 and "-";
    // otherwise the call fails before any network access.
    asio::awaitable<std::expected<std::string, SiteError>> fetch_about(std::string language);
    asio::awaitable<std::expected<void, SiteError>> send_stats(StatsReport report);

    // The remembered base address first, then every host once.
    [[nodiscard]] std::vector<std::string> candidate_order() const;
    asio::awaitable<std::expected<std::string, SiteError>> resolve_host();
    // Any status is a response; a transport failure or the deadline is Request.
    asio::awaitable<std::expected<kavelon_http::HttpResponse, SiteError>> send(kavelon_http::HttpRequest request,
                                                                              std::chrono::milliseconds deadline);

    [[nodiscard]] std::optional<std::string> last_good() const;

    // The exchanges still on their threads, won or abandoned.
    class Workers {
    public:
        void started();
        void ended();
        void wait_all();

    private:
        std::mutex mutex_;
        std::condition_variable idle_;
        std::size_t running_ = 0;
    };

private:
    std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
    std::vector<std::string> hosts_;
    std::chrono::milliseconds probe_timeout_;
    std::chrono::milliseconds request_timeout_;
    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
    mutable std::mutex last_good_mutex_;
    std::optional<std::string> last_good_;
};

// Runs one operation to its end on `io`, on the calling thread; exceptions
// of the operation come out here.
template <class T>
T run_to_completion(asio::io_context& io, asio::awaitable<T> operation) {
    auto result = asio::co_spawn(io, std::move(operation), asio::use_future);
    io.restart();
    io.run();
    return result.get();
}

}  // namespace kavelon_site_client
