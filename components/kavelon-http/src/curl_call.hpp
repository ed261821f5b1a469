#pragma once
// One transfer on a libcurl multi handle of its own while it runs (taken
// from the client's pool, with the connections it keeps), driven on the
// calling thread: the head, then the body chunk by chunk. The write
// callback pauses the transfer once a chunk's worth is held, so a body the
// caller does not pull never piles up in memory.

#include <kavelon_http/network_transport.hpp>

#include "connection_pool.hpp"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_http {

struct NetworkTransport::Client {
    CURLSH* share = nullptr;  // names and TLS sessions
    std::mutex locks[CURL_LOCK_DATA_LAST];
    detail::ConnectionPool pool;
    ~Client();
};

namespace detail {

inline const TransportError& builder_error() {
    static const TransportError error{"builder error"};
    return error;
}
inline const TransportError& sending_error() {
    static const TransportError error{"error sending request"};
    return error;
}
inline const TransportError& decoding_error() {
    static const TransportError error{"error decoding response body"};
    return error;
}

// Checked before anything is sent: a name that is not an HTTP token or a
// value with CR, LF or NUL would let a token from outside inject headers.
[[nodiscard]] bool valid_header(std::string_view name, std::string_view value);

class CurlCall {
public:
    // `upload` streams the body (`declared` bytes when known); otherwise the
    // request's own buffered body goes out.
    static std::expected<std::unique_ptr<CurlCall>, TransportError> start(
        std::shared_ptr<NetworkTransport::Client> client, const TransportSettings& settings, HttpRequest request,
        std::chrono::milliseconds timeout, std::optional<ByteStream> upload,
        std::optional<std::uint64_t> declared);

    CurlCall(const CurlCall&) = delete;
    CurlCall& operator=(const CurlCall&) = delete;
    ~CurlCall();

    // Blocks until the status line and headers are in.
    std::expected<void, TransportError> wait_head();
    [[nodiscard]] std::uint16_t status() const { return status_; }
    [[nodiscard]] Headers take_headers() { return collect_headers(arrived_); }
    // The declared body length, when the answer has one.
    [[nodiscard]] std::optional<std::uint64_t> content_length() const;
    // Blocks until some body bytes, a failure or the end.
    std::optional<StreamItem> next_chunk();
    // The rest of the body straight from the client's buffer into `sink`,
    // without a chunk of its own; false from the sink drops the transfer.
    std::optional<TransportError> drain(const ByteSink& sink);

private:
    // Interrupts the wait in drive(), from whichever thread asks for the stop.
    struct WakeMulti {
        CURLM* multi;
        void operator()() const noexcept { curl_multi_wakeup(multi); }
    };

    CurlCall() = default;
    void drive(bool (CurlCall::*ready)() const);
    [[nodiscard]] bool head_ready() const { return head_done_ || done_; }
    [[nodiscard]] bool chunk_ready() const { return !pending_.empty() || done_; }
    [[nodiscard]] bool finished() const { return done_ || sink_stopped_; }
    [[nodiscard]] TransportError failure() const;

    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_write(char* data, size_t size, size_t count, void* self);
    static size_t on_read(char* data, size_t size, size_t count, void* self);
    size_t read_upload(char* data, size_t room);
    bool take_next_upload_chunk();

    // Declared first so the share outlives the handles that use it.
    std::shared_ptr<NetworkTransport::Client> client_;
    std::string origin_;
    CURLM* multi_ = nullptr;
    bool multi_failed_ = false;  // closed rather than pooled
    CURL* easy_ = nullptr;
    curl_slist* header_list_ = nullptr;
    HttpRequest request_;
    std::optional<std::stop_callback<WakeMulti>> on_stop_;

    std::uint16_t status_ = 0;
    bool head_done_ = false;
    std::vector<std::pair<std::string, std::string>> arrived_;

    Bytes pending_;
    const ByteSink* sink_ = nullptr;
    bool sink_stopped_ = false;
    bool paused_ = false;
    bool done_ = false;
    bool finished_stream_ = false;
    CURLcode result_ = CURLE_OK;

    std::optional<ByteStream> upload_;
    std::optional<std::uint64_t> declared_;
    Bytes upload_chunk_;
    std::size_t upload_offset_ = 0;
    std::uint64_t upload_taken_ = 0;
    bool upload_ended_ = false;
    bool upload_failed_ = false;
};

}  // namespace detail
}  // namespace kavelon_http
