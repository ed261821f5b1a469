/*
 * Runs the network transport against loopback servers with scripted replies, then compares the
 * result with the server's log of what arrived. A call gives back a response whatever its status,
 * or an error whose text depends on how far the request got. A buffered call reports a broken body
 * at once, while a streamed call can succeed and fail later as its body is pulled, so those tests
 * pull until the stream ends.
 */
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace kavelon_http {
namespace {

using kavelon_http_testing::Listener;
using kavelon_http_testing::LoggedRequest;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using namespace std::chrono_literals;

// Largest buffered body, 8388608 bytes; the size tests send exactly this and one byte more.
constexpr std::uint64_t CAP = DEFAULT_MAX_BODY_BYTES;

// With no argument this uses the default limits; a test passes its own when it has to reach a
// time-out quickly.
std::shared_ptr<NetworkTransport> transport(TransportSettings settings = {}) {
    auto made = NetworkTransport::create(settings);
    EXPECT_TRUE(made) << made.error().message;
    return *made;
}

std::string text(const Bytes& body) { return std::string(body.begin(), body.end()); }

// "secret-path" is the marker that the failing URLs carry, so host, port and path are each looked
// for in the message.
void expect_no_address(const TransportError& error, const LoopbackServer& server) {
    EXPECT_EQ(error.message.find("127.0.0.1"), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find(std::to_string(server.port())), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find("secret-path"), std::string::npos) << error.message;
}

TEST(NetworkTransportSettings, DefaultsAreTheProductConstants) {
    const TransportSettings settings;
    EXPECT_EQ(settings.connect_timeout, 10s);
    EXPECT_EQ(settings.total_timeout, 30s);
    EXPECT_EQ(settings.stream_timeout, 600s);
    EXPECT_EQ(settings.max_body_bytes, 8'388'608U);
    EXPECT_EQ(transport()->settings(), settings);
    EXPECT_EQ(USER_AGENT, "kavelon/1.507.0");
}

TEST(NetworkTransport, SendsDefaultsUnlessTheRequestHasItsOwnAndRepeatsPairsInOrder) {
    LoopbackServer server;
    server.route("GET", "/h", ScriptedReply::text(200, "ok"));
    struct Case {
        Headers headers;
        std::string user_agent;
        std::string accept;
    };
    // Each default gives way on its own: setting Accept leaves the default User-Agent in place,
    // and the other way round.
    const Case cases[] = {
        {{}, "kavelon/1.507.0", "*/*"},
        {{{"Accept", "application/json"}}, "kavelon/1.507.0", "application/json"},
        {{{"User-Agent", "other/2"}}, "other/2", "*/*"},
    };
    const auto net = transport();
    for (const auto& c : cases) {
        HttpRequest request(HttpMethod::Get, server.url("/h"));
        request.headers = c.headers;
        const auto response = net->send(std::move(request));
        ASSERT_TRUE(response) << response.error().message;
        const LoggedRequest seen = server.requests().back();
        EXPECT_EQ(seen.header("user-agent"), c.user_agent);
        EXPECT_EQ(seen.header("accept"), c.accept);
        // A count of one shows that the caller's header replaced the default and was not sent
        // beside it.
        EXPECT_EQ(seen.count("user-agent"), 1U);
        EXPECT_EQ(seen.count("accept"), 1U);
    }

    const auto twice = net->send(HttpRequest(HttpMethod::Get, server.url("/h")).header("X-Pair", "one").header("X-Pair", "two").header("X-Empty", ""));
    ASSERT_TRUE(twice);
    const LoggedRequest seen = server.requests().back();
    std::vector<std::string> values;
    // Walks the raw list, since header() gives a single value and could not show the repeat or its
    // order.
    for (const auto& [name, value] : seen.headers) {
        if (name == "X-Pair") values.push_back(value);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));
    // An empty string, unlike a missing header, shows that X-Empty was sent with no value.
    EXPECT_EQ(seen.header("x-empty"), "");
}

TEST(NetworkTransport, StatusesAreAnswersAfterOneRequestAndRedirectsAreNotFollowed) {
    LoopbackServer server;
    // The log ends with two requests, one for each call, so the Location was handed back and not
    // visited.
    server.route("GET", "/moved", ScriptedReply::text(301, "", {{"Location", server.url("/elsewhere")}}));
    server.route("GET", "/missing", ScriptedReply::text(404, "gone", {{"X-Why", "test"}}));
    const auto net = transport();
    const auto moved = net->send(HttpRequest(HttpMethod::Get, server.url("/moved")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->header("Location"), server.url("/elsewhere"));
    const auto missing = net->send(HttpRequest(HttpMethod::Get, server.url("/missing")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(text(missing->body), "gone");
    EXPECT_EQ(missing->header("x-why"), "test");
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST(NetworkTransport, BufferedBodiesStopAtTheCap) {
    LoopbackServer server;
    ScriptedReply over;
    // One byte too many: the announced 8388609 is enough to refuse, and the message can name it.
    over.generated_bytes = CAP + 1;
    server.route("GET", "/over", over);
    ScriptedReply exact;
    exact.generated_bytes = CAP;
    server.route("GET", "/exact", exact);
    // Over the limit again but with no length announced, so the bytes have to be counted and the
    // message names just the limit.
    ScriptedReply chunked_over = exact;
    chunked_over.generated_bytes = CAP + 1;
    chunked_over.chunked = true;
    chunked_over.chunk_bytes = 64 * 1024;
    server.route("GET", "/chunked", chunked_over);
    const auto net = transport();

    const auto refused = net->send(HttpRequest(HttpMethod::Get, server.url("/over")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "ответ объёмом 8388609 байт превышает лимит 8388608");
    // The connection goes before the body: the server cannot write it all.
    ASSERT_TRUE(server.wait_until([](const auto& log) { return !log.empty() && log.back().reply_cut; }));
    EXPECT_LT(server.requests().back().reply_body_written, CAP);

    // The limit is inclusive: a body of exactly 8388608 bytes is returned whole.
    const auto whole = net->send(HttpRequest(HttpMethod::Get, server.url("/exact")));
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->body.size(), CAP);

    const auto counted = net->send(HttpRequest(HttpMethod::Get, server.url("/chunked")));
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error().message, "ответ превышает лимит 8388608 байт");
}

TEST(NetworkTransport, StreamsABodyPastTheBufferedCapWhole) {
    LoopbackServer server;
    ScriptedReply big;
    // 9437191 bytes, past the buffered limit and not a multiple of the chunk size, so the chunks
    // cannot all be equal.
    big.generated_bytes = 9 * 1024 * 1024 + 7;
    big.chunked = true;
    big.chunk_bytes = 100'000;
    server.route("GET", "/big", big);
    // The caller's pointer to the transport is gone after this statement, so the body has to stay
    // readable without it.
    auto response = transport()->send_stream(HttpRequest(HttpMethod::Get, server.url("/big")));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    std::uint64_t total = 0;
    bool pattern_ok = true;
    while (auto item = response->body.next()) {
        // Two layers: an empty optional ends the loop, while an item that holds an error is a
        // failure.
        ASSERT_TRUE(*item) << (*item).error().message;
        for (const auto byte : **item) {
            // The expected byte comes from the offset in the whole body, so it does not matter how
            // the items were cut.
            pattern_ok = pattern_ok && byte == static_cast<std::uint8_t>(kavelon_http_testing::generated_byte(total));
            ++total;
        }
    }
    EXPECT_EQ(total, big.generated_bytes);
    EXPECT_TRUE(pattern_ok);
}

TEST(NetworkTransport, FailuresCarryOnlyTheirOwnTextAndNoAddress) {
    LoopbackServer server;
    ScriptedReply broken;
    broken.body = std::string(1000, 'x');
    // The head gets through and the body stops after 10 of its 1000 bytes, so the failure belongs
    // to the body and not to the sending.
    broken.close_after_bytes = 10;
    server.route("GET", "/secret-path/broken", broken);
    ScriptedReply silent;
    silent.silent = true;
    server.route("GET", "/secret-path/silent", silent);
    LoopbackServer no_tls(Listener::Silent);
    LoopbackServer self_signed(Listener::SelfSignedTls);
    std::uint16_t closed_port = 0;
    {
        // The server ends with this scope while its port number is kept, giving an address where
        // the connection should fail.
        LoopbackServer gone;
        closed_port = gone.port();
    }
    // With these limits the silent cases fail in under a second instead of waiting out the default
    // 10 s and 30 s.
    TransportSettings quick;
    quick.connect_timeout = 300ms;
    quick.total_timeout = 400ms;
    quick.stream_timeout = 400ms;
    const auto net = transport(quick);

    struct Case {
        std::string name;
        std::string url;
        std::string message;
    };
    // The text follows the stage reached. A port above 65535 or a missing scheme is a builder
    // error. Failing before a response head arrives, which includes a stalled TLS handshake or a
    // certificate that is not accepted, is a sending error. A body that breaks off after the head
    // is a decoding error.
    const Case cases[] = {
        {"unparsable", "http://127.0.0.1:99999999/secret-path", "builder error"},
        {"no scheme", "127.0.0.1 secret-path", "builder error"},
        {"closed port", fmt::format("http://127.0.0.1:{}/secret-path", closed_port), "error sending request"},
        {"broken body", server.url("/secret-path/broken"), "error decoding response body"},
        {"silent server", server.url("/secret-path/silent"), "error sending request"},
        {"no handshake", fmt::format("https://127.0.0.1:{}/secret-path", no_tls.port()), "error sending request"},
        {"self-signed", fmt::format("https://127.0.0.1:{}/secret-path", self_signed.port()), "error sending request"},
    };
    for (const auto& c : cases) {
        const auto result = net->send(HttpRequest(HttpMethod::Get, c.url));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        expect_no_address(result.error(), server);
    }
    // Under send_stream a body that breaks off fails while it is pulled.
    auto stream = net->send_stream(HttpRequest(HttpMethod::Get, server.url("/secret-path/broken")));
    ASSERT_TRUE(stream);
    std::optional<TransportError> pulled;
    // The loop keeps pulling after an error, so it relies on the stream ending once it has
    // reported one.
    while (auto item = stream->body.next()) {
        if (!*item) pulled = item->error();
    }
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->message, "error decoding response body");
}

// A stop asked for on another thread ends the call at once, whether it waits
// for a head that never comes or pulls a body that drips, long before the
// transport's own time-outs (30 s and 600 s).
TEST(NetworkTransport, AStopFromAnotherThreadEndsTheCallAtOnce) {
    LoopbackServer server;
    ScriptedReply silent;
    silent.silent = true;
    server.route("GET", "/silent", silent);
    ScriptedReply drip;
    drip.chunked = true;
    // 600 chunks a second apart last about ten minutes, so an early end has to come from the stop.
    drip.chunks = std::vector<std::string>(600, "x");
    drip.delay_between_chunks = 1s;
    server.route("GET", "/drip", drip);
    const auto net = transport();
    // The thread holds the source by reference, so it must be joined before that source goes out
    // of scope.
    const auto stop_later = [](std::stop_source& source) {
        return std::thread([&source] {
            std::this_thread::sleep_for(200ms);
            source.request_stop();
        });
    };

    std::stop_source head_stop;
    HttpRequest waiting(HttpMethod::Get, server.url("/silent"));
    waiting.stop = head_stop.get_token();
    auto started = std::chrono::steady_clock::now();
    std::thread stopper = stop_later(head_stop);
    const auto result = net->send(std::move(waiting));
    // Joined before the assertions: a failed ASSERT leaves the test, and destroying a joinable
    // thread ends the process. The later assignment to stopper needs this join for the same
    // reason.
    stopper.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "error sending request");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    std::stop_source body_stop;
    HttpRequest slow(HttpMethod::Get, server.url("/drip"));
    slow.stop = body_stop.get_token();
    auto stream = net->send_stream(std::move(slow));
    ASSERT_TRUE(stream);
    // Clock and stopper start once the head has arrived, so the stop lands while the body is being
    // pulled.
    started = std::chrono::steady_clock::now();
    stopper = stop_later(body_stop);
    std::optional<TransportError> pulled;
    while (auto item = stream->body.next()) {
        if (!*item) pulled = item->error();
    }
    stopper.join();
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->message, "error decoding response body");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(NetworkTransport, RefusesHeadersThatCouldInjectOthersAndSendsNothing) {
    LoopbackServer server;
    const auto net = transport();
    // A CR or LF in a value would start a new header line, and a space or colon in a name would
    // change how the line is split. The NUL case passes its length because the literal would
    // otherwise be cut to "a".
    const Header bad[] = {
        {"Authorization", "OAuth abc\r\nX-Injected: 1"},
        {"Authorization", "OAuth abc\nX-Injected: 1"},
        {"X-Nul", std::string("a\0b", 3)},
        {"Bad Name", "v"},
        {"Bad:Name", "v"},
        {"", "v"},
    };
    for (const auto& header : bad) {
        const auto result = net->send(HttpRequest(HttpMethod::Get, server.url("/")).header(header.first, header.second));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "builder error");
        const auto streamed = net->send_stream(HttpRequest(HttpMethod::Get, server.url("/")).header(header.first, header.second));
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().message, "builder error");
    }
    // No connection was opened by either kind of call, so the headers are checked before any
    // network work.
    EXPECT_EQ(server.connections(), 0U);
}

TEST(NetworkTransport, SendsBuffereredBodiesWithoutExpect) {
    LoopbackServer server;
    server.route("POST", "/form", ScriptedReply::text(200, "ok"));
    server.route("PUT", "/put", ScriptedReply::text(201, ""));
    server.route("DELETE", "/del", ScriptedReply::text(204, ""));
    const auto net = transport();
    HttpRequest post(HttpMethod::Post, server.url("/form"));
    // For a body this large some HTTP clients add Expect: 100-continue and wait for a go-ahead;
    // the log must show no such header.
    post.body = Bytes(2 * 1024 * 1024, 'f');
    ASSERT_TRUE(net->send(std::move(post)));
    HttpRequest put(HttpMethod::Put, server.url("/put"));
    // A body that is present but empty is announced as Content-Length: 0, whereas the DELETE below
    // has no body and sends no length.
    put.body = Bytes{};
    const auto put_answer = net->send(std::move(put));
    ASSERT_TRUE(put_answer);
    EXPECT_EQ(put_answer->status, 201);
    const auto del = net->send(HttpRequest(HttpMethod::Delete, server.url("/del")));
    ASSERT_TRUE(del);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body.size(), 2U * 1024 * 1024);
    EXPECT_FALSE(log[0].header("expect"));
    EXPECT_EQ(log[1].method, "PUT");
    EXPECT_EQ(log[1].header("content-length"), "0");
    EXPECT_EQ(log[2].method, "DELETE");
    EXPECT_FALSE(log[2].header("content-length"));
}

}  // namespace
}  // namespace kavelon_http
