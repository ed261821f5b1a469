/*
 * Lets a test drive a client through retries and polling with neither a network nor real delays.
 * The answers are given at construction, the client then sends and sleeps, and afterwards the test
 * compares requests(), left() and waits() with what it expected. Each class guards its records
 * with a mutex, so the client may work on another thread than the test.
 */
#pragma once
// An in-process transport that plays scripted answers in order and records
// every request, and a sleeper that records its waits.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavelon_yadisk::testing {

using Answer = std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError>;

// Any status code, 503 included, is a received response; only broken() yields the error side of an
// Answer.
inline Answer status(std::uint16_t code, std::string_view body = "", kavelon_http::Headers headers = {}) {
    return kavelon_http::HttpResponse(code, std::move(headers), kavelon_http::Bytes(body.begin(), body.end()));
}

inline Answer broken(std::string message) { return std::unexpected(kavelon_http::TransportError{std::move(message)}); }

class ScriptedTransport final : public kavelon_http::HttpTransport {
public:
    explicit ScriptedTransport(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {}

    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override {
        const std::lock_guard lock(mutex_);
        // Recorded before the check for an empty script, so the surplus request is still in the
        // list after the throw.
        requests_.push_back(std::move(request));
        if (answers_.empty()) throw std::logic_error("no scripted answer left");
        Answer next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest) const override {
        throw std::logic_error("not scripted");
    }

    // Returns a copy made under the lock, which later sends do not change.
    std::vector<kavelon_http::HttpRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t left() const {
        const std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    // Mutable because the interface declares sending const, while each send changes both queues.
    mutable std::mutex mutex_;
    mutable std::deque<Answer> answers_;
    mutable std::vector<kavelon_http::HttpRequest> requests_;
};

class RecordingSleeper final : public kavelon_http::Sleeper {
public:
    // Returns at once; the duration is only noted.
    void sleep(kavelon_http::RetryDuration d) const override {
        const std::lock_guard lock(mutex_);
        waits_.push_back(d);
    }
    std::vector<kavelon_http::RetryDuration> waits() const {
        const std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<kavelon_http::RetryDuration> waits_;
};

}  // namespace kavelon_yadisk::testing
