/*
 * Resolves a host for each operation by probing, then sends the operation's own request there;
 * probes and requests share one path to the transport, `send`. That path runs the blocking
 * transport call on a detached thread while a timer races it on the io_context, and the two sides
 * meet in a shared `Exchange` whose flags settle which came late. A counter raised before the
 * thread starts and lowered as its last step lets the destructor wait for detached threads. The
 * remembered host has its own mutex, which is not held across a suspension.
 */
#include <kavelon_site_client/client.hpp>

#include <kavelon_base/unicode.hpp>
#include <kavelon_base/utf8.hpp>
#include <kavelon_i18n/i18n.hpp>
#include <kavelon_i18n/keys.hpp>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <pthread.h>

#include <stop_token>
#include <thread>

namespace kavelon_site_client {

namespace {

using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_http::TransportError;

// One transport exchange handed to its own thread. The io thread alone
// touches `done` and `signal`; the worker writes the outcome under the lock
// and wakes the io thread only while the exchange is still awaited.
struct Exchange {
    std::mutex mutex;
    // Set once, when `send` is left. From then on `signal` must not be followed, because the timer
    // it points to lives in the frame of `send`.
    bool abandoned = false;
    bool finished = false;  // the worker stored its outcome
    std::optional<std::expected<HttpResponse, TransportError>> outcome;
    std::exception_ptr failure;
    bool done = false;
    asio::steady_timer* signal = nullptr;
    std::stop_source stop;  // frees the transport's connection once abandoned
};

// Cancelling a timer wakes just the waits already pending. If the worker's handler ran before this
// coroutine got here, `done` is the one trace of it, and without the check the wait would sit on a
// timer that never expires. The cancel arrives as an error code, which is swallowed so that waking
// up counts as a normal end.
asio::awaitable<void> wait_for(Exchange& exchange, asio::steady_timer& signal) {
    if (exchange.done) co_return;
    boost::system::error_code ignored;
    co_await signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// The losing side of the race is cancelled; taking the error code here keeps that from surfacing
// as an exception.
asio::awaitable<void> sleep_until(asio::steady_timer& timer) {
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// The code becomes a segment of the request path, so the allowed set leaves out "/", "." and "%":
// "en/../x" fails at its first slash.
bool valid_language(std::string_view code) {
    if (code.empty() || code.size() > 16) return false;
    for (const char c : code) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace

SiteClient::SiteClient(SiteEndpoints endpoints, std::shared_ptr<const kavelon_http::HttpTransport> transport,
                       std::chrono::milliseconds probe_timeout, std::chrono::milliseconds request_timeout)
    : hosts_(std::move(endpoints.hosts)),
      probe_timeout_(probe_timeout),
      request_timeout_(request_timeout),
      transport_(std::move(transport)) {}

// This blocks with no limit of its own, for as long as the slowest transport call takes to return
// after it was asked to stop.
SiteClient::~SiteClient() { workers_->wait_all(); }

// Called before the thread is created. Counting from inside the thread would let `wait_all` see
// zero while a thread was still about to run.
void SiteClient::Workers::started() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void SiteClient::Workers::ended() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
}

void SiteClient::Workers::wait_all() {
    std::unique_lock lock(mutex_);
    // With nothing running the predicate holds at once and there is no wait; it also covers
    // spurious wake-ups.
    idle_.wait(lock, [this] { return running_ == 0; });
}

std::optional<std::string> SiteClient::last_good() const {
    std::lock_guard lock(last_good_mutex_);
    return last_good_;
}

std::vector<std::string> SiteClient::candidate_order() const {
    std::vector<std::string> order;
    // With hosts {A, B} and B remembered the order is {B, A}: the loop below skips B because it is
    // already in the list.
    if (auto remembered = last_good()) order.push_back(std::move(*remembered));
    for (const auto& host : hosts_) {
        if (std::find(order.begin(), order.end(), host) == order.end()) order.push_back(host);
    }
    return order;
}

asio::awaitable<std::expected<HttpResponse, SiteError>> SiteClient::send(HttpRequest request,
                                                                         std::chrono::milliseconds deadline) {
    using namespace asio::experimental::awaitable_operators;
    const auto executor = co_await asio::this_coro::executor;
    // The deadline starts here, so the time taken to start the thread counts against it.
    asio::steady_timer timer(executor, deadline);
    // This timer never expires by itself and serves as an event: cancelling it is the message that
    // the worker is done.
    asio::steady_timer signal(executor, asio::steady_timer::time_point::max());
    auto exchange = std::make_shared<Exchange>();
    exchange->signal = &signal;
    request.stop = exchange->stop.get_token();

    workers_->started();
    // The thread owns or shares what it uses and refers to nothing in this coroutine's frame,
    // which may be gone long before a slow transport returns. Its own reference to the counter
    // keeps the mutex alive until `ended` has unlocked it, even if the client is destroyed
    // meanwhile.
    std::thread([workers = workers_, exchange, executor, transport = transport_, request = std::move(request)]() mutable {
        pthread_setname_np(pthread_self(), "kavelon-site");
        {
            std::optional<std::expected<HttpResponse, TransportError>> outcome;
            std::exception_ptr failure;
            // An exception leaving a thread function would terminate the process, so it is stored
            // and rethrown on the io thread by `send`.
            try {
                outcome = transport->send(std::move(request));
            } catch (...) {
                failure = std::current_exception();
            }
            // Nothing of the exchange outlives the count below.
            transport.reset();
            // Holding the lock over both the check and the post means the exchange cannot be
            // abandoned between them, so the handler is posted while `send` still waits on this
            // executor.
            std::lock_guard lock(exchange->mutex);
            if (!exchange->abandoned) {
                exchange->outcome = std::move(outcome);
                exchange->failure = failure;
                exchange->finished = true;
                asio::post(executor, [exchange] {
                    // The handler runs later, and the deadline may have ended `send` in between;
                    // `signal` would then point to a destroyed timer.
                    if (exchange->abandoned) return;
                    exchange->done = true;
                    exchange->signal->cancel();
                });
            }
        }
        // The inner block has already released the exchange's mutex. Dropping what may be the last
        // reference while still holding that lock would destroy a locked mutex.
        exchange.reset();
        workers->ended();
    }).detach();

    // However the race ends, a late worker finds the exchange abandoned.
    struct Abandon {
        Exchange& exchange;
        // Runs on each way out of `send`: a return, a rethrow, or the destruction of the suspended
        // frame. The guard is declared after the timers, so it marks the exchange before they are
        // destroyed, and before `lock` below, so that lock is released before this one is taken.
        ~Abandon() {
            {
                std::lock_guard lock(exchange.mutex);
                exchange.abandoned = true;
            }
            // Stop callbacks run inside this call, on this thread, so it is made after the mutex
            // is released.
            exchange.stop.request_stop();
        }
    } abandon{*exchange};

    // The first side to finish cancels the other. Which one won is not looked at; the stored
    // outcome decides below.
    co_await (wait_for(*exchange, signal) || sleep_until(timer));

    // The transport's outcome counts when it is in, even if the timer fired
    // in the same moment.
    std::unique_lock lock(exchange->mutex);
    // `finished` is tested rather than `done`, since the worker may have stored its outcome while
    // its handler is still queued behind the timer.
    if (!exchange->finished) {
        // The cast drops fractions: a deadline of 400 ms is reported as 0 seconds.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
        co_return std::unexpected(SiteError::request(i18n::tr_format(
            i18n::keys::request_timed_out_after, {{"seconds", i18n::Arg::integer(static_cast<std::int64_t>(seconds))}})));
    }
    // This must come before the outcome is read, because `outcome` is empty when the transport
    // threw.
    if (exchange->failure) std::rethrow_exception(exchange->failure);
    auto outcome = std::move(*exchange->outcome);
    lock.unlock();
    if (!outcome) co_return std::unexpected(SiteError::request(outcome.error().display_text()));
    co_return std::move(*outcome);
}

asio::awaitable<std::expected<std::string, SiteError>> SiteClient::resolve_host() {
    // The loop walks a snapshot, so `candidate` stays valid across the suspension whatever happens
    // to the remembered host. Hosts are tried one after another, and why a probe failed is
    // dropped.
    for (const auto& candidate : candidate_order()) {
        auto answer = co_await send(HttpRequest(HttpMethod::Get, join(candidate, "/healthz")), probe_timeout_);
        if (answer && answer->is_success()) {
            std::lock_guard lock(last_good_mutex_);
            last_good_ = candidate;
            co_return candidate;
        }
    }
    std::lock_guard lock(last_good_mutex_);
    last_good_.reset();
    co_return std::unexpected(SiteError::unreachable());
}

asio::awaitable<std::expected<Release, SiteError>> SiteClient::fetch_release() {
    auto base = co_await resolve_host();
    if (!base) co_return std::unexpected(std::move(base.error()));
    // The request goes to the resolved host alone. If it fails, its error is returned without
    // trying the next host, and the host stays remembered until a later probe.
    auto answer = co_await send(HttpRequest(HttpMethod::Get, join(*base, "/api/v1/release.json")), request_timeout_);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (!answer->is_success()) co_return std::unexpected(SiteError::bad_status(answer->status));
    co_return decode_release(answer->text());
}

asio::awaitable<std::expected<std::string, SiteError>> SiteClient::fetch_about(std::string language) {
    const std::string code(kavelon_base::trim_white_space(language));
    if (!valid_language(code)) co_return std::unexpected(SiteError::invalid_host(fmt::format("language `{}`", code)));
    auto base = co_await resolve_host();
    if (!base) co_return std::unexpected(std::move(base.error()));
    auto answer = co_await send(HttpRequest(HttpMethod::Get, join(*base, "/api/v1/about/" + code)), request_timeout_);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (!answer->is_success()) co_return std::unexpected(SiteError::bad_status(answer->status));
    const std::string_view text = answer->text();
    // The count of valid leading bytes is also the index of the first bad one: "caf" followed by a
    // lone 0xC3 gives 3 of 4 bytes, so the message names index 3.
    const std::size_t valid = kavelon_base::valid_utf8_prefix(text);
    if (valid != text.size()) {
        co_return std::unexpected(SiteError::decode(fmt::format("invalid utf-8 sequence from index {}", valid)));
    }
    co_return std::string(text);
}

asio::awaitable<std::expected<void, SiteError>> SiteClient::send_stats(StatsReport report) {
    auto base = co_await resolve_host();
    if (!base) co_return std::unexpected(std::move(base.error()));
    const std::string json = encode_stats(report);
    HttpRequest request = HttpRequest(HttpMethod::Post, join(*base, "/api/v1/stats")).header("content-type", "application/json");
    request.body = kavelon_http::Bytes(json.begin(), json.end());
    auto answer = co_await send(std::move(request), request_timeout_);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (!answer->is_success()) co_return std::unexpected(SiteError::bad_status(answer->status));
    co_return std::expected<void, SiteError>{};
}

}  // namespace kavelon_site_client
