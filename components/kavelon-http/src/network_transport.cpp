/*
 * Runs HTTP requests over libcurl, one CurlCall for each. create starts libcurl and builds the
 * Client, whose share lets calls reuse DNS results and TLS sessions under the Client's own locks.
 * A send starts a call, waits for the head, takes status and headers, and then either collects the
 * body up to max_body_bytes or hands the live call to a CallStream. That order matters, since
 * status and headers are read only after wait_head has succeeded.
 */
#include <kavelon_http/network_transport.hpp>

#include "capped_buffer.hpp"
#include "curl_call.hpp"

#include <kavelon_base/ascii.hpp>

#include <charconv>
#include <mutex>

namespace kavelon_http {

namespace {

// libcurl calls this before it touches shared data; client is the pointer set as
// CURLSHOPT_USERDATA. Each kind of data has its own lock, so DNS lookups and TLS sessions do not
// block each other. The access mode is ignored: readers lock exclusively too.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* client) {
    static_cast<NetworkTransport::Client*>(client)->locks[data].lock();
}

// libcurl passes the same data value as when locking, so the entry released is the one lock_share
// took.
void unlock_share(CURL*, curl_lock_data data, void* client) {
    static_cast<NetworkTransport::Client*>(client)->locks[data].unlock();
}

// Owns the call, so the transfer stays alive for as long as the stream that reads it.
class CallStream final : public ByteSource {
public:
    explicit CallStream(std::unique_ptr<detail::CurlCall> call) : call_(std::move(call)) {}
    std::optional<StreamItem> next() override { return call_->next_chunk(); }
    std::optional<TransportError> drain(const ByteSink& sink) override { return call_->drain(sink); }

private:
    std::unique_ptr<detail::CurlCall> call_;
};

// The declared length is refused before any body byte is taken; while
// reading, the running total is checked before each chunk is kept.
std::expected<Bytes, TransportError> read_body_capped(detail::CurlCall& call, std::uint64_t cap) {
    // A length equal to the cap passes. Without a declared length, only the running total enforces
    // the cap.
    if (const auto declared = call.content_length(); declared && *declared > cap) {
        return std::unexpected(TransportError{fmt::format("ответ объёмом {} байт превышает лимит {}", *declared, cap)});
    }
    return detail::collect_capped([&](const ByteSink& sink) { return call.drain(sink); }, cap,
                                  TransportError{fmt::format("ответ превышает лимит {} байт", cap)});
}

// collect_headers has folded the names; the constructors would fold them again.
template <class Response, class Body>
Response with_folded_headers(std::uint16_t status, Headers headers, Body body) {
    Response out;
    out.status = status;
    out.headers = std::move(headers);
    out.body = std::move(body);
    return out;
}

// An HTTP error status is not a failure here: a 404 comes back as a normal response with its body.
// Only a failed head, a broken body or a body over the cap gives an error.
std::expected<HttpResponse, TransportError> buffered(std::unique_ptr<detail::CurlCall> call, std::uint64_t cap) {
    if (auto head = call->wait_head(); !head) return std::unexpected(std::move(head.error()));
    const std::uint16_t status = call->status();
    Headers headers = call->take_headers();
    auto body = read_body_capped(*call, cap);
    if (!body) return std::unexpected(std::move(body.error()));
    return with_folded_headers<HttpResponse>(status, std::move(headers), std::move(*body));
}

// Digits only; anything else cannot be a length we may promise the server.
std::optional<std::uint64_t> parse_length(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses text after the number, such as "12 " or "12, 12", and the error check
    // refuses values beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

NetworkTransport::Client::~Client() {
    pool.clear();  // its connections may still use the share
    // The share is null when create gave up at curl_share_init.
    if (share != nullptr) curl_share_cleanup(share);
}

std::expected<std::shared_ptr<NetworkTransport>, TransportError> NetworkTransport::create(TransportSettings settings) {
    // A local static runs once even with several threads calling, and its result is kept: after a
    // failed start each later create fails as well.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) return std::unexpected(TransportError{"the HTTP client could not start"});
    auto client = std::make_shared<Client>();
    client->share = curl_share_init();
    if (client->share == nullptr) return std::unexpected(TransportError{"the HTTP client could not start"});
    curl_share_setopt(client->share, CURLSHOPT_LOCKFUNC, &lock_share);
    curl_share_setopt(client->share, CURLSHOPT_UNLOCKFUNC, &unlock_share);
    // The raw pointer stays valid because the Client sits on the heap and moving the shared_ptr
    // does not move it. The callbacks are set before any data is put in the share, so nothing is
    // shared without its lock.
    curl_share_setopt(client->share, CURLSHOPT_USERDATA, client.get());
    curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return std::make_shared<NetworkTransport>(std::move(client), settings);
}

NetworkTransport::NetworkTransport(std::shared_ptr<Client> client, TransportSettings settings)
    : client_(std::move(client)), settings_(settings) {}

// Reads the whole answer into memory, within total_timeout. The two empty arguments mean no
// streamed request body and no declared length for one.
std::expected<HttpResponse, TransportError> NetworkTransport::send(HttpRequest request) const {
    auto call = detail::CurlCall::start(client_, settings_, std::move(request), settings_.total_timeout,
                                        std::nullopt, std::nullopt);
    if (!call) return std::unexpected(std::move(call.error()));
    return buffered(std::move(*call), settings_.max_body_bytes);
}

// Returns as soon as the head has arrived, so a failure in the body shows up later, through the
// stream. max_body_bytes is not applied here; limiting the body is up to the reader.
std::expected<StreamingResponse, TransportError> NetworkTransport::send_stream(HttpRequest request) const {
    auto call = detail::CurlCall::start(client_, settings_, std::move(request), settings_.stream_timeout,
                                        std::nullopt, std::nullopt);
    if (!call) return std::unexpected(std::move(call.error()));
    if (auto head = (*call)->wait_head(); !head) return std::unexpected(std::move(head.error()));
    const std::uint16_t status = (*call)->status();
    Headers headers = (*call)->take_headers();
    // Status and headers had to be taken first, because the call moves into the stream here.
    return with_folded_headers<StreamingResponse>(status, std::move(headers),
                                                  ByteStream(std::make_unique<CallStream>(std::move(*call))));
}

// The first Content-Length header, in any letter case, sets the declared length: "10" gives 10,
// while "+10" fails before anything is sent. Without the header the length stays unknown. The
// answer is buffered as in send.
std::expected<HttpResponse, TransportError> NetworkTransport::send_body_stream(HttpRequest request,
                                                                               ByteStream body) const {
    std::optional<std::uint64_t> declared;
    for (const auto& [name, value] : request.headers) {
        if (!kavelon_base::ascii_iequals(name, "content-length")) continue;
        declared = parse_length(value);
        if (!declared) return std::unexpected(detail::builder_error());
        break;
    }
    // The stream replaces any body already set on the request, so that only one is sent.
    request.body.reset();
    auto call = detail::CurlCall::start(client_, settings_, std::move(request), settings_.stream_timeout,
                                        std::move(body), declared);
    if (!call) return std::unexpected(std::move(call.error()));
    return buffered(std::move(*call), settings_.max_body_bytes);
}

}  // namespace kavelon_http
