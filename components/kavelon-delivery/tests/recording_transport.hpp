/*
 * Tests queue replies with answer() or fail(), give the object to a client, then read back what it
 * sent through requests(). Each send() consumes the oldest queued reply, so replies must be queued
 * in the order the requests will be made. One mutex guards both the script and the log.
 */
#pragma once
// A transport that records every request and answers from a script.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <kavelon_http/transport.hpp>

namespace kavelon_delivery::testing {

using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_http::TransportError;

// Answers 200 with "{}" once the script runs dry.
class RecordingTransport final : public kavelon_http::HttpTransport {
public:
    void answer(std::uint16_t status, std::string body = "") {
        std::lock_guard lock(mutex_);
        script_.emplace_back(HttpResponse(status, {}, kavelon_http::Bytes(body.begin(), body.end())));
    }
    void fail(std::string message) {
        std::lock_guard lock(mutex_);
        script_.emplace_back(std::unexpected(TransportError{std::move(message)}));
    }
    // The interface makes send const, hence the mutable members. The request is logged before a
    // reply is chosen, so scripted failures appear in the log too.
    std::expected<HttpResponse, TransportError> send(HttpRequest request) const override {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        if (script_.empty()) return HttpResponse(200, {}, {'{', '}'});
        auto next = std::move(script_.front());
        script_.pop_front();
        return next;
    }
    // Neither logs the request nor consumes a scripted reply.
    std::expected<kavelon_http::StreamingResponse, TransportError> send_stream(HttpRequest) const override {
        return std::unexpected(TransportError{"not scripted"});
    }
    // Returns a copy made under the lock, so callers can walk it while later sends extend the log.
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::deque<std::expected<HttpResponse, TransportError>> script_;
    mutable std::vector<HttpRequest> requests_;
};

}  // namespace kavelon_delivery::testing
