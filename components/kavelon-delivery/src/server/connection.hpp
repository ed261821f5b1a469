/*
 * Holds the state that carries a request to its answer and the shared server data behind it.
 * Requests go from read_head through dispatch to respond, and answered leads back to read_head
 * while the connection is kept. A streamed answer turns off in start_body, which uses pipe_ or
 * sender_ depending on the stream; both ways end in end_body. The table in Core keeps weak
 * pointers, so it does not prolong a connection's life.
 */
#pragma once
// One client connection of the LAN server, and the server's core that
// accepts and keeps them. A connection's handlers run on its own strand.

#include <atomic>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "kavelon_delivery/server/http.hpp"
#include "kavelon_delivery/server/server.hpp"
#include "kavelon_delivery/server/state.hpp"
#include "server/connection_table.hpp"
#include "server/body_sender.hpp"

namespace kavelon_delivery::server {

class Connection;

struct DeliveryServer::Core : std::enable_shared_from_this<DeliveryServer::Core> {
    Core(Runtime& rt, AppState st, ServerOptions o);

    void accept();
    void stop_accepting();
    // Closes idle connections and lets busy ones end after their answer;
    // with `force` every connection is dropped.
    void drain(bool force);
    // Under the lock, for the connections themselves.
    void add(Connection* c, std::weak_ptr<Connection> w, const boost::asio::ip::address& from);
    void remove(Connection* c);
    void waiting(Connection* c, bool waiting);
    void closed(Connection* c);

    Runtime& runtime;
    boost::asio::ip::tcp::acceptor acceptor;
    AppState state;
    ServerOptions options;
    // Read by connections without the mutex, before a head is awaited and after an answer.
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable ended;
    ConnectionTable connections;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<DeliveryServer::Core> core, boost::asio::ip::tcp::socket socket,
               boost::asio::ip::address from);
    ~Connection();

    void start();
    // From the server, on any thread.
    void drain(bool force);

private:
    // Reading the request (connection.cpp).
    const AppState& state() const { return core_->state; }
    void read_head();
    void on_head(boost::beast::error_code ec);
    void read_body();
    void on_body(boost::beast::error_code ec);
    void reject(unsigned status);
    void dispatch();
    void respond(Response r);
    void body_sent();
    void answered();
    void close();

    // Writing a streamed body (connection_body.cpp).
    struct Pipe;
    void start_body();
    void start_puller();
    void pump();
    void write_batch();
    void start_file_body();
    void send_pieces();
    void watch_sender(std::uint64_t generation, std::uint64_t seen);
    void on_pieces_sent(BodySender::Report report);
    void end_body();
    void stop_body();

    std::shared_ptr<DeliveryServer::Core> core_;
    boost::asio::ip::address from_;
    boost::beast::tcp_stream stream_;
    // Bytes read past a head or body stay here for the next read, so it must not be cleared
    // between requests.
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> head_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> body_;
    boost::asio::steady_timer idle_timer_;
    boost::asio::steady_timer request_timer_;
    Request request_;
    // Set from each request head; until the next one it can only fall to false.
    bool keep_alive_ = false;
    // Kept apart because dispatch moves request_ away before respond needs it.
    bool head_request_ = false;
    bool reading_head_ = false;
    bool closed_ = false;
    bool chunked_ = false;
    // While a write of batch_ is in flight pump returns at once, since buffers_ points into batch_
    // and out_.
    bool writing_ = false;
    // Promised content-length: if 1000 was announced and 990 bytes were written, end_body closes
    // rather than let the next answer fill the gap.
    std::optional<std::uint64_t> expected_;
    std::uint64_t written_ = 0;
    std::string out_;
    std::shared_ptr<Pipe> pipe_;
    std::shared_ptr<BodySender> sender_;
    std::vector<ByteBlock> batch_;
    std::vector<boost::asio::const_buffer> buffers_;
    std::shared_ptr<ByteStream> stream_body_;
    std::function<void()> on_sent_;
    std::chrono::nanoseconds idle_limit_ = std::chrono::nanoseconds::max();
    std::uint64_t generation_ = 0;
};

}  // namespace kavelon_delivery::server
