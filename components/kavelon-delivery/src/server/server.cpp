/*
 * Accepts TCP connections for a transfer session and keeps a table of those that are open. start
 * binds the port, derives the link, WebDAV address and QR code from it, and only then posts the
 * first accept to the acceptor's strand; each accept handler starts the next one. The table is
 * guarded by the Core mutex, while the acceptor, once running, is used from its strand. Ending
 * goes in a fixed order: stop accepting, drain the connections and, in shutdown, wait for the
 * table to empty before forcing the rest.
 */
#include "kavelon_delivery/server/server.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "kavelon_base/log.hpp"
#include "server/connection.hpp"

namespace kavelon_delivery::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLogTarget = "kavelon_delivery::server";

}  // namespace

// The table size is read from the member state, since the parameter st has already been moved
// from, so state must be declared before connections in the class. The limit is four times
// max_requests, with at least one assumed: 8 gives 32 and 0 gives 4.
DeliveryServer::Core::Core(Runtime& rt, AppState st, ServerOptions o)
    : runtime(rt), acceptor(asio::make_strand(rt.io())), state(std::move(st)), options(o),
      connections(4 * std::max<std::size_t>(state.session.limits().max_requests, 1),
                  o.max_connections_per_address) {}

// The raw pointer identifies the connection in the later calls, while the weak one lets the table
// reach it without keeping it alive.
void DeliveryServer::Core::add(Connection* c, std::weak_ptr<Connection> w, const asio::ip::address& from) {
    std::lock_guard lock(mutex);
    connections.add(c, std::move(w), from);
}

void DeliveryServer::Core::remove(Connection* c) {
    std::lock_guard lock(mutex);
    connections.remove(c);
    // Signalled with the mutex held, so shutdown cannot miss it between testing for an empty table
    // and going to sleep.
    if (connections.empty()) ended.notify_all();
}

void DeliveryServer::Core::waiting(Connection* c, bool waiting) {
    std::lock_guard lock(mutex);
    connections.waiting(c, waiting);
}

void DeliveryServer::Core::closed(Connection* c) {
    std::lock_guard lock(mutex);
    connections.closed(c);
}

void DeliveryServer::Core::accept() {
    // The new socket gets a strand of its own, so connections can run in parallel. The handler
    // holds a shared pointer to the Core, which keeps it alive while an accept is pending.
    acceptor.async_accept(asio::make_strand(runtime.io()), [self = shared_from_this()](beast::error_code ec,
                                                                                       tcp::socket socket) {
        // Closing the acceptor aborts the pending accept; the flag covers an accept that had
        // completed before the close ran. Returning without a new accept ends the loop and lets go
        // of the Core.
        if (ec == asio::error::operation_aborted || self->stopping) return;
        // Any other error costs one connection attempt, and the loop carries on.
        if (ec) {
            LOG_WARN(kLogTarget, "LAN delivery server accept failed error={}", ec.message());
            return self->accept();
        }
        // This fails if the peer has already gone. In that case the table is not asked and room
        // keeps its default values.
        const asio::ip::address from = socket.remote_endpoint(ec).address();
        ConnectionTable::Room room;
        if (!ec) {
            std::lock_guard lock(self->mutex);
            // The table may make room by naming an older connection to give up, which is then
            // drained once the lock is released.
            room = self->connections.make_room(from);
        }
        // Outside the lock: dropping the last hold on it would take the lock.
        if (auto evicted = room.evicted.lock()) evicted->drain(false);
        if (room.granted) {
            std::make_shared<Connection>(self, std::move(socket), from)->start();
        } else {
            beast::error_code ignored;
            socket.close(ignored);
        }
        self->accept();
    });
}

// The flag is set at once from the calling thread, but the close is posted to the strand because
// the acceptor must not be used from two threads together. The posted handler holds the Core, so
// the close still runs after the server object is gone.
void DeliveryServer::Core::stop_accepting() {
    stopping = true;
    asio::post(acceptor.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        self->acceptor.close(ignored);
    });
}

void DeliveryServer::Core::drain(bool force) {
    // Declared outside the locked block so that neither the drain calls nor the release of these
    // pointers happens under the mutex; a connection's end can take that same mutex and would
    // deadlock.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex);
        open = connections.open();
    }
    for (auto& c : open) c->drain(force);
}

std::expected<DeliveryServer, DeliveryError> DeliveryServer::start(TransferSession session,
                                                                   std::shared_ptr<const Clock> clock,
                                                                   std::optional<std::string> host,
                                                                   const tcp::endpoint& bind, Runtime& runtime,
                                                                   ServerOptions options) {
    const TransferLimits& limits = session.limits();
    // max_requests is raised to at least one, since a semaphore with no permits would refuse each
    // request as busy.
    AppState state{clock, session, std::make_shared<Semaphore>(limits.max_parallel),
                   std::make_shared<Semaphore>(std::max<std::size_t>(limits.max_requests, 1)),
                   std::make_shared<const DavIndex>(*session.manifest()), options.request_timeout,
                   limits.stream_idle, &runtime};
    auto core = std::make_shared<Core>(runtime, std::move(state), options);
    beast::error_code ec;
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure
    // when it is checked.
    core->acceptor.open(bind.protocol(), ec);
    if (!ec) core->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(bind, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(DeliveryError::io(IoError::from(ec)));
    // Read back because binding to port 0 lets the system choose the port, and the link needs the
    // real one.
    const tcp::endpoint local = core->acceptor.local_endpoint(ec);
    if (ec) return std::unexpected(DeliveryError::io(IoError::from(ec)));

    // A host given by the caller replaces the bound address, which may be a wildcard that no
    // device could open. Trailing slashes are removed because the port is appended right after it.
    std::string host_text = host ? *host : local.address().to_string();
    while (!host_text.empty() && host_text.back() == '/') host_text.pop_back();
    const std::string base = "http://" + host_text + ":" + std::to_string(local.port());

    DeliveryServer server;
    server.link_ = pairing_link(base, session.pairing_token()).text();
    server.webdav_url_ = base + "/dav";
    server.webdav_password_ = session.webdav_password();
    auto qr = qr_matrix(server.link_);
    // Nothing has been posted yet and server.core_ is still empty, so returning here simply
    // destroys the Core and closes the port.
    if (!qr) return std::unexpected(qr.error());
    server.qr_ = std::move(*qr);
    server.fingerprint_ = session.fingerprint();
    server.local_addr_ = local;
    // The lambda copies core, so this has to come before the move below.
    asio::post(core->acceptor.get_executor(), [core] { core->accept(); });
    server.core_ = std::move(core);
    return server;
}

DeliveryServer::DeliveryServer(DeliveryServer&&) noexcept = default;
DeliveryServer& DeliveryServer::operator=(DeliveryServer&&) noexcept = default;

// Asks the connections to finish but does not wait for them. After a move or a shutdown core_ is
// empty and there is nothing to do.
DeliveryServer::~DeliveryServer() {
    if (!core_) return;
    core_->stop_accepting();
    core_->drain(false);
}

void DeliveryServer::shutdown() {
    if (!core_) return;
    // Taking core_ out of the member makes a second shutdown, and the destructor after it, do
    // nothing.
    auto core = std::move(core_);
    core->stop_accepting();
    core->drain(false);
    std::unique_lock lock(core->mutex);
    const bool ended = core->ended.wait_for(lock, core->options.shutdown_grace,
                                            [&] { return core->connections.empty(); });
    // drain locks the same mutex, so it has to be released before the forced pass over whatever
    // outlasted the grace period.
    lock.unlock();
    if (!ended) core->drain(true);
}

}  // namespace kavelon_delivery::server
