#include "kavelon_desktop/delivery/internet_run.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include <kavelon_base/log.hpp>
#include <kavelon_base/unicode.hpp>
#include <kavelon_delivery/p2p/ice.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_signaling/clock.hpp>

#include "kavelon_desktop/delivery/internet.hpp"

namespace kavelon_desktop::internet {

using kavelon_delivery::DriverError;
using kavelon_delivery::DriverState;
using kavelon_delivery::InternetDriver;
using kavelon_delivery::TransferError;
using kavelon_delivery::TransferOutcome;

namespace {

constexpr std::string_view kLogTarget = "kavelon::delivery::internet";
const std::string kWrongCode = "код не совпал: проверьте цифры на втором экране";

std::unexpected<Abort> failed(std::string text) { return std::unexpected(Abort::failed(std::move(text))); }
std::unexpected<Abort> cancelled() { return std::unexpected(Abort::cancel()); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What both directions set up before they open the session.
struct Connection {
    std::shared_ptr<kavelon_http::NetworkTransport> http;
    std::optional<kavelon_delivery::IceConfig> ice;
    std::optional<kavelon_delivery::TurnServer> turn;
    kavelon_delivery::TransportConfig config;
    kavelon_delivery::RelayConsent consent = kavelon_delivery::RelayConsent::Denied;
};

std::expected<Connection, Abort> connect(const Request& request, bool fetch_ice, const RunOptions& options) {
    Connection c;
    auto http = kavelon_http::NetworkTransport::create();
    if (!http) return failed("HTTP-клиент не создан: " + http.error().display_text());
    c.http = std::move(*http);
    if (fetch_ice) {
        auto ice = kavelon_delivery::ice::fetch(*c.http, request.service_url, request.token);
        if (ice) {
            c.ice = std::move(*ice);
        } else {
            LOG_DEBUG(kLogTarget, "ICE-конфиг сервиса не получен: взят запасной набор error={}", ice.error().display_text());
        }
    }
    c.turn = relay_from_env();
    if (!c.turn && c.ice) c.turn = c.ice->turn();
    c.config = transport_config(request.relay_consent, c.ice ? &*c.ice : nullptr, request.service_url,
                                split_env("KAVELON_STUN", ""));
    if (!options.local_udp_addresses.empty()) c.config.local_udp_addresses = options.local_udp_addresses;
    c.consent = request.relay_consent ? kavelon_delivery::RelayConsent::Allowed : kavelon_delivery::RelayConsent::Denied;
    return c;
}

std::expected<std::string, Abort> derive_code(const InternetDriver& driver) {
    auto key = driver.session_key();
    if (!key) return failed(describe(key.error()));
    return key->confirmation_code(driver.session_id());
}

// The receive's channel once the batch runs: after the cancel flag nothing
// more is handed to the batch or acknowledged, so no further file is written.
class StoppableChannel final : public kavelon_delivery::Channel {
public:
    StoppableChannel(InternetDriver& driver, const std::atomic<bool>& cancel) : driver_(driver), cancel_(cancel) {}

    std::expected<void, DriverError> send(const kavelon_delivery::SealedChunk& frame) override {
        if (cancel_.load()) return closed();
        return driver_.send(frame);
    }
    std::expected<kavelon_delivery::SealedChunk, DriverError> receive(std::chrono::milliseconds timeout) override {
        if (cancel_.load()) return closed();
        auto frame = driver_.receive(timeout);
        if (cancel_.load()) return closed();
        return frame;
    }

private:
    static std::unexpected<DriverError> closed() {
        using kavelon_delivery::transport::TransportError;
        return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::ChannelClosed)));
    }
    InternetDriver& driver_;
    const std::atomic<bool>& cancel_;
};

// Reads the cancel flag on the runtime's timer while the receive's batch
// waits for frames; once set it closes the peer, so the pending wait ends
// and the sender sees the channel closed.
class CancelWatch {
public:
    CancelWatch(kavelon_delivery::Runtime& runtime, InternetDriver& driver, const std::atomic<bool>& cancel)
        : shared_(std::make_shared<Shared>(runtime.io(), driver, cancel)) {
        arm(shared_);
    }
    // Afterwards the driver is the run's alone again.
    ~CancelWatch() {
        std::lock_guard lock(shared_->mutex);
        shared_->over = true;
        shared_->timer.cancel();
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    struct Shared {
        Shared(boost::asio::io_context& io, InternetDriver& d, const std::atomic<bool>& c)
            : timer(io), driver(d), cancel(c) {}
        std::mutex mutex;
        boost::asio::steady_timer timer;
        // Both outlive the watch; a late wake-up sees `over` and touches neither.
        InternetDriver& driver;
        const std::atomic<bool>& cancel;
        bool over = false;
    };

    static void arm(const std::shared_ptr<Shared>& shared) {
        shared->timer.expires_after(PASS);
        shared->timer.async_wait([shared](const boost::system::error_code& ec) {
            std::lock_guard lock(shared->mutex);
            if (ec || shared->over) return;
            if (shared->cancel.load()) {
                if (auto* peer = shared->driver.peer()) peer->close();
                shared->over = true;
                return;
            }
            arm(shared);
        });
    }

    std::shared_ptr<Shared> shared_;
};

void end_run(RunState& state, const std::expected<std::uint64_t, Abort>& result) {
    if (result) {
        state.publish([&](Progress& p) {
            p.phase = Phase::Done;
            p.files_done = *result;
            p.error.reset();
        });
    } else if (!result.error().cancelled) {
        state.publish([&](Progress& p) {
            p.phase = Phase::Failed;
            p.error = result.error().message;
        });
    }
}

}  // namespace

RunState::RunState(std::uint64_t files_total) {
    progress_.phase = Phase::Opening;
    progress_.files_total = files_total;
}

Progress RunState::progress() const {
    std::lock_guard lock(progress_mutex_);
    return progress_;
}

void RunState::publish(const std::function<void(Progress&)>& change) {
    std::lock_guard lock(progress_mutex_);
    change(progress_);
}

void RunState::offer_code(std::string_view typed) {
    std::lock_guard lock(code_mutex_);
    typed_code_ = std::string(kavelon_base::trim_white_space(typed));
}

std::optional<std::string> RunState::take_code() {
    std::lock_guard lock(code_mutex_);
    auto code = std::move(typed_code_);
    typed_code_.reset();
    return code;
}

std::expected<void, Abort> wait_for_peer(InternetDriver& driver, RunState& state, std::uint64_t peer_wait_secs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max<std::uint64_t>(peer_wait_secs, 1));
    const kavelon_signaling::SystemClock clock;
    for (;;) {
        if (state.cancelled()) return cancelled();
        auto status = driver.step(clock);
        if (!status) return failed(describe(status.error()));
        if (status->state == DriverState::Connected) return {};
        if (status->state == DriverState::Closed || status->state == DriverState::Failed)
            return failed(not_connected(*status));
        if (std::chrono::steady_clock::now() >= deadline)
            return failed("второе устройство не подключилось за отведённое время");
        std::this_thread::sleep_for(PASS);
    }
}

std::expected<void, Abort> wait_for_confirmation(InternetDriver& driver, RunState& state) {
    if (state.cancelled()) return cancelled();
    for (;;) {
        if (auto typed = state.take_code()) {
            auto confirmed = driver.confirm(*typed);
            if (confirmed) {
                state.publish([](Progress& p) { p.error.reset(); });
                return {};
            }
            if (confirmed.error().kind != DriverError::Kind::CodeMismatch) return failed(describe(confirmed.error()));
            state.publish([](Progress& p) { p.error = kWrongCode; });
        }
        std::this_thread::sleep_for(PASS);
        if (state.cancelled()) return cancelled();
    }
}

std::expected<std::uint64_t, Abort> transfer(const Request& request, RunState& state,
                                             const std::filesystem::path& staging, const Prepare& prepare,
                                             const RunOptions& options) {
    if (auto problem = endpoint_problem(request.service_url)) return failed(*problem);
    std::expected<std::vector<kavelon_delivery::OutgoingFile>, std::string> files = std::unexpected(std::string());
    try {
        files = prepare(staging, state.cancel_flag());
    } catch (...) {
        return failed("подготовка кадров прервалась");
    }
    if (!files) return failed(files.error());
    if (state.cancelled()) return cancelled();
    auto c = connect(request, true, options);
    if (!c) return std::unexpected(c.error());
    const kavelon_delivery::SignalingClient client(c->http, request.service_url, request.token);
    const kavelon_signaling::SystemClock clock;
    auto opened = InternetDriver::host(client, c->config, c->consent, c->turn, clock, options.peers);
    if (!opened) return failed(describe(opened.error()));
    InternetDriver& driver = **opened;
    state.publish([&](Progress& p) {
        p.phase = Phase::Invite;
        p.invite_code = driver.session_id();
    });
    auto close_after = [&](Abort abort) {
        (void)driver.close(clock);
        return std::unexpected(std::move(abort));
    };
    if (auto peer = wait_for_peer(driver, state, request.peer_wait_secs); !peer) return close_after(peer.error());
    auto code = derive_code(driver);
    if (!code) return close_after(code.error());
    state.publish([&](Progress& p) {
        p.phase = Phase::Confirm;
        p.confirmation_code = *code;
        p.error.reset();
    });
    if (auto confirmed = wait_for_confirmation(driver, state); !confirmed) return close_after(confirmed.error());
    state.publish([&](Progress& p) {
        p.phase = Phase::Transferring;
        p.files_total = files->size();
        p.files_done = 0;
        p.bytes_done = 0;
        p.error.reset();
    });
    const auto chunk = chunk_bytes(driver.peer());
    auto sent = kavelon_delivery::send_batch(driver, driver, *files, chunk, state.cancel_flag(),
                                             [&](const TransferOutcome& file) {
                                                 state.publish([&](Progress& p) {
                                                     ++p.files_done;
                                                     p.bytes_done = saturating_add(p.bytes_done, file.bytes);
                                                 });
                                             });
    (void)driver.close(clock);
    if (sent) return sent->files.size();
    if (sent.error().kind == TransferError::Kind::Cancelled) return cancelled();
    return failed(sent.error().display_text());
}

std::expected<std::uint64_t, Abort> receive_transfer(kavelon_delivery::Runtime& runtime, const Request& request,
                                                     RunState& state, const RunOptions& options) {
    if (auto problem = endpoint_problem(request.service_url)) return failed(*problem);
    const auto invite = std::string(kavelon_base::trim_white_space(request.invite_code));
    if (invite.empty()) return failed("нет кода приглашения");
    if (!request.receive_dir) return failed("не выбрана папка для приёма");
    const auto& folder = *request.receive_dir;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failed("папка для приёма не создана: " + ec.message());
    const bool with_token = !kavelon_base::trim_white_space(request.token).empty();
    auto c = connect(request, with_token, options);
    if (!c) return std::unexpected(c.error());
    const kavelon_delivery::SignalingClient client(c->http, request.service_url, request.token);
    const kavelon_signaling::SystemClock clock;
    auto joined = InternetDriver::join(client, invite, c->config, c->consent, c->turn, clock, options.peers);
    if (!joined) return failed(describe(joined.error()));
    // Released without the close call on every way out before the batch.
    std::unique_ptr<InternetDriver> driver = std::move(*joined);
    state.publish([](Progress& p) { p.phase = Phase::Invite; });
    if (auto peer = wait_for_peer(*driver, state, request.peer_wait_secs); !peer) return std::unexpected(peer.error());
    // From here every frame goes to disk as it arrives, so a sender that
    // confirmed long before us never waits on our memory.
    if (auto spooled = driver->spool_into(folder); !spooled)
        return failed(TransferError::io(spooled.error()).display_text());
    auto code = derive_code(*driver);
    if (!code) return std::unexpected(code.error());
    state.publish([&](Progress& p) {
        p.phase = Phase::Confirm;
        p.confirmation_code = *code;
    });
    if (auto confirmed = wait_for_confirmation(*driver, state); !confirmed) return std::unexpected(confirmed.error());
    state.publish([](Progress& p) {
        p.phase = Phase::Transferring;
        p.confirmation_code.reset();
    });
    std::uint64_t received = 0;
    const auto wait = std::chrono::seconds(std::max<std::uint64_t>(request.peer_wait_secs, 1));
    std::expected<kavelon_delivery::BatchOutcome, TransferError> batch = std::unexpected(TransferError{});
    {
        CancelWatch watch(runtime, *driver, state.cancel_flag());
        StoppableChannel channel(*driver, state.cancel_flag());
        batch = kavelon_delivery::receive_batch(channel, *driver, folder, wait,
                                                [&](const TransferOutcome& file) {
                                                    ++received;
                                                    state.publish([&](Progress& p) {
                                                        p.files_done = received;
                                                        p.bytes_done = saturating_add(p.bytes_done, file.bytes);
                                                    });
                                                },
                                                kavelon_delivery::statvfs_free_space(), driver->spooled_bytes());
    }
    (void)driver->close(clock);
    if (state.cancelled()) return cancelled();
    if (batch) return batch->files.size();
    return failed(batch.error().display_text());
}

void run(const Request& request, const Handles& handles, const std::filesystem::path& staging, const Prepare& prepare,
         const RunOptions& options) {
    end_run(*handles, transfer(request, *handles, staging, prepare, options));
    remove_staging(staging);
}

void run_receive(kavelon_delivery::Runtime& runtime, const Request& request, const Handles& handles,
                 const RunOptions& options) {
    end_run(*handles, receive_transfer(runtime, request, *handles, options));
}

void spawn_send(kavelon_delivery::Runtime& runtime, Request request, Handles handles, std::filesystem::path staging,
                Prepare prepare, RunOptions options) {
    runtime.spawn_blocking([request = std::move(request), handles = std::move(handles), staging = std::move(staging),
                            prepare = std::move(prepare), options = std::move(options)] {
        run(request, handles, staging, prepare, options);
    });
}

void spawn_receive(kavelon_delivery::Runtime& runtime, Request request, Handles handles, RunOptions options) {
    runtime.spawn_blocking([&runtime, request = std::move(request), handles = std::move(handles),
                            options = std::move(options)] { run_receive(runtime, request, handles, options); });
}

}  // namespace kavelon_desktop::internet
