#pragma once
// The plain-HTTP face of one LAN delivery: pairing, single files with
// ranges, one streamed ZIP and a read-only WebDAV share.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "kavelon_delivery/qr.hpp"
#include "kavelon_delivery/runtime.hpp"
#include "kavelon_delivery/session.hpp"

namespace kavelon_delivery::server {

struct ServerOptions {
    // Until a handler has its answer head.
    std::chrono::nanoseconds request_timeout = std::chrono::seconds(30);
    // Until a request head is complete, on a new connection or one kept
    // alive after an answer.
    std::chrono::nanoseconds head_timeout = std::chrono::seconds(30);
    // How long `shutdown` lets running answers finish.
    std::chrono::nanoseconds shutdown_grace = std::chrono::seconds(5);
    // Open connections from one client address; all together at most four
    // per request permit.
    std::size_t max_connections_per_address = 32;
};

class DeliveryServer {
public:
    // `host` is the address the links advertise; without it the listener's
    // own address. `runtime` must outlive the server.
    static std::expected<DeliveryServer, DeliveryError> start(TransferSession session,
                                                              std::shared_ptr<const Clock> clock,
                                                              std::optional<std::string> host,
                                                              const boost::asio::ip::tcp::endpoint& bind,
                                                              Runtime& runtime, ServerOptions options = {});

    DeliveryServer(DeliveryServer&&) noexcept;
    DeliveryServer& operator=(DeliveryServer&&) noexcept;
    // Starts draining without waiting.
    ~DeliveryServer();

    // Lets running answers finish for the grace period, then drops every
    // connection. Blocks; never call it on the runtime's threads.
    void shutdown();

    [[nodiscard]] const std::string& link() const { return link_; }
    [[nodiscard]] const std::string& webdav_url() const { return webdav_url_; }
    [[nodiscard]] const std::string& webdav_password() const { return webdav_password_; }
    [[nodiscard]] const QrMatrix& qr() const { return qr_; }
    [[nodiscard]] const std::string& fingerprint() const { return fingerprint_; }
    [[nodiscard]] const boost::asio::ip::tcp::endpoint& local_addr() const { return local_addr_; }

    struct Core;

private:
    DeliveryServer() = default;

    std::shared_ptr<Core> core_;
    std::string link_;
    std::string webdav_url_;
    std::string webdav_password_;
    QrMatrix qr_;
    std::string fingerprint_;
    boost::asio::ip::tcp::endpoint local_addr_;
};

}  // namespace kavelon_delivery::server
