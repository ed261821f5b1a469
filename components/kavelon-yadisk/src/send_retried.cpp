/*
 * Sends a request under a retry policy and reports transport failures and retryable statuses as
 * errors. Other statuses, unsuccessful ones included, come back as responses for the caller to
 * judge.
 */
#include <thread>

#include "ready.hpp"
#include "kavelon_yadisk/api.hpp"
#include "kavelon_yadisk/client.hpp"

namespace kavelon_yadisk {

void RuntimeSleeper::sleep(kavelon_http::RetryDuration duration) const {
    if (duration > kavelon_http::RetryDuration::zero()) std::this_thread::sleep_for(duration);
}

RepositoryOutcome<HttpResponse> send_retried(const HttpTransport& transport, const Sleeper& sleeper,
                                             RetryPolicy policy, const HttpRequest& request) {
    // Repeating a request that isn't idempotent could carry out its action twice, so it gets one
    // attempt whatever policy was passed in.
    if (!kavelon_http::is_idempotent(request.method)) policy = RetryPolicy::single_attempt();
    return kavelon_http::run_with_retry(policy, sleeper, [&]() -> RepositoryOutcome<HttpResponse> {
        auto response = transport.send(request);
        if (!response) return std::unexpected(RepositoryError::network(response.error().display_text()));
        // Made an error so that run_with_retry sees a failed attempt rather than a result.
        if (kavelon_http::is_retryable_status(response->status)) {
            return std::unexpected(api::map_error(response->status, response->text()));
        }
        return std::move(*response);
    });
}

}  // namespace kavelon_yadisk
