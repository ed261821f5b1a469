#pragma once
// An HTTP/1.1 server on 127.0.0.1 (port 0) for tests and benchmarks, or on
// another local address a tool is given. It
// answers routes (method and path, query ignored) with scripted replies,
// including broken ones, and logs every request as it arrives. It stops,
// dropping every connection, when the object goes.

#include <kavelon_http/request.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_http_testing {

using kavelon_http::Headers;

constexpr char generated_byte(std::uint64_t offset) { return static_cast<char>('a' + offset % 26); }

struct ScriptedReply {
    std::uint16_t status = 200;
    Headers headers;  // sent in this order, exactly as given
    std::string body;
    // Sent chunked: `chunks` as they are, or else the body cut into
    // `chunk_bytes` pieces.
    bool chunked = false;
    std::vector<std::string> chunks;
    std::size_t chunk_bytes = 16 * 1024;
    // A body of this many bytes, generated_byte(i) at offset i, made while
    // sending (for large bodies).
    std::uint64_t generated_bytes = 0;
    // Content-Length to send whatever the body is: a lying length.
    std::optional<std::uint64_t> declared_length;
    // Neither a length nor chunks: the body ends when the server closes.
    bool no_length = false;
    std::chrono::milliseconds delay_before_head{0};
    std::chrono::milliseconds delay_between_chunks{0};
    // Close the connection after this many body bytes.
    std::optional<std::uint64_t> close_after_bytes;
    // Read the request and never answer.
    bool silent = false;
    // Read the request and close the connection without a byte of answer,
    // as a server does with a kept connection it has just given up.
    bool hang_up = false;

    static ScriptedReply text(std::uint16_t status, std::string body, Headers headers = {});
};

struct LoggedRequest {
    std::string method;
    std::string target;
    Headers headers;  // as received: order and case kept
    std::string body;
    std::chrono::steady_clock::time_point arrived;
    std::vector<std::chrono::steady_clock::time_point> chunk_arrivals;  // each body read
    std::vector<std::size_t> chunk_sizes;
    bool complete = false;              // the whole body came in
    std::uint64_t reply_body_written = 0;
    bool reply_cut = false;             // the peer went away while the reply was written

    // First value of a header, name compared in any ASCII case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    [[nodiscard]] std::size_t count(std::string_view name) const;
    [[nodiscard]] std::string path() const { return target.substr(0, target.find('?')); }
};

using Handler = std::function<ScriptedReply(const LoggedRequest&)>;

enum class Listener {
    Http,
    Silent,          // accepts and never reads or writes (also: never speaks TLS)
    SelfSignedTls,   // completes TLS with a certificate made for the test
};

class LoopbackServer {
public:
    // Port 0 takes a free one; a fixed port is for a program whose site
    // address is compiled in. Throws when the address cannot be bound.
    explicit LoopbackServer(Listener kind = Listener::Http, std::uint16_t port = 0,
                            std::string_view address = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] std::uint16_t port() const;
    // "http://<address>:<port>" followed by path.
    [[nodiscard]] std::string url(std::string_view path = "") const;

    // A later route for the same method and path replaces the earlier one.
    // Unrouted requests get 404 "no route" and are logged like any other.
    void route(std::string method, std::string path, ScriptedReply reply);
    void route(std::string method, std::string path, Handler handler);

    [[nodiscard]] std::vector<LoggedRequest> requests() const;
    [[nodiscard]] std::size_t connections() const;
    // Waits until `ready` holds for the log, or the time-out; the last check.
    bool wait_until(const std::function<bool(const std::vector<LoggedRequest>&)>& ready,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kavelon_http_testing
