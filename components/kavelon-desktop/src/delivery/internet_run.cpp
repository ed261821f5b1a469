/*
 * Runs one internet send or receive from start to end on a blocking runtime thread. Both
 * directions check the request, connect through the signaling service, wait for the other device,
 * have the user confirm a code, move the files as a batch, and publish each phase through the
 * shared handles. RunState is the link to the UI: progress and the typed code each sit behind a
 * mutex, and cancelling is an atomic flag that the waits poll. Steps return an Abort on failure or
 * cancel, and end_run turns the final result into the last published state.
 */
#include "delivery/internet_run.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include <kavelon_base/log.hpp>
#include <kavelon_base/unicode.hpp>
#include <kavelon_delivery/p2p/ice.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_signaling/clock.hpp>

#include "delivery/prepare.hpp"
#include "kavelon_desktop/delivery/internet.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop::internet {

using kavelon_delivery::DriverError;
using kavelon_delivery::DriverState;
using kavelon_delivery::InternetDriver;
using kavelon_delivery::TransferError;
using kavelon_delivery::TransferOutcome;

namespace {

constexpr std::string_view kLogTarget = "kavelon::delivery::internet";
namespace k = i18n::keys;

std::unexpected<Abort> failed(std::string text) { return std::unexpected(Abort::failed(std::move(text))); }
std::unexpected<Abort> failed(i18n::Key key) { return failed(std::string(i18n::tr(key))); }

// Kept distinct from a failure so that end_run can stay silent about a run the user stopped.
std::unexpected<Abort> cancelled() { return std::unexpected(Abort::cancel()); }

// A wait of `secs` whole seconds, at least one.
std::chrono::seconds wait_of(std::uint64_t secs) { return std::chrono::seconds(std::max<std::uint64_t>(secs, 1)); }

// The comparison is made before adding, so the sum itself cannot wrap: with b = 2 and a one below
// the maximum, a exceeds maximum - 2 and the maximum is returned.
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

// Only a failure to create the HTTP client ends the run here. A missing ICE configuration is
// logged and the transfer goes on with what transport_config can derive. `fetch_ice` is false for
// a receiver without a token.
std::expected<Connection, Abort> connect(const Request& request, bool fetch_ice, const RunOptions& options) {
    Connection c;
    auto http = kavelon_http::NetworkTransport::create();
    if (!http) return failed(i18n::tr_format(k::the_http_client_could_not_be_created_detail,
                                           {{"detail", i18n::Arg::text(http.error().display_text())}}));
    c.http = std::move(*http);
    if (fetch_ice) {
        auto ice = kavelon_delivery::ice::fetch(*c.http, request.service_url, request.token);
        if (ice) {
            c.ice = std::move(*ice);
        } else {
            LOG_DEBUG(kLogTarget, "ICE-конфиг сервиса не получен: взят запасной набор error={}", ice.error().display_text());
        }
    }
    // A relay set in the environment takes precedence; the one supplied by the service is used
    // only when the environment gives none.
    c.turn = relay_from_env();
    if (!c.turn && c.ice) c.turn = c.ice->turn();
    // The user's relay choice is passed on twice, as allow_relay in the transport configuration
    // and as the consent given to the driver, so both have to come from the same request field.
    c.config = transport_config(request.relay_consent, c.ice ? &*c.ice : nullptr, request.service_url,
                                split_env("KAVELON_STUN", ""));
    if (!options.local_udp_addresses.empty()) c.config.local_udp_addresses = options.local_udp_addresses;
    c.consent = request.relay_consent ? kavelon_delivery::RelayConsent::Allowed : kavelon_delivery::RelayConsent::Denied;
    return c;
}

// The code is computed from the session key and the session id, so it can be derived only once the
// driver has a key, which is why both directions call this after wait_for_peer.
std::expected<std::string, Abort> derive_code(const InternetDriver& driver) {
    auto key = driver.session_key();
    if (!key) return failed(describe(key.error()));
    return key->confirmation_code(driver.session_id());
}

// The receive's channel while the batch runs. Its frame wait reads the
// cancel flag every pass; once set it closes the peer, so the sender sees
// the channel closed, and hands the batch nothing more: no further file is
// written or acknowledged. Checked on the batch's own thread, since the
// runtime's timers stop before its pool drains.
class StoppableChannel final : public kavelon_delivery::Channel {
public:
    StoppableChannel(InternetDriver& driver, const std::atomic<bool>& cancel) : driver_(driver), cancel_(cancel) {}

    std::expected<void, DriverError> send(const kavelon_delivery::SealedChunk& frame) override {
        if (stopped()) return closed();
        return driver_.send(frame);
    }
    // Splits a long wait into slices of at most PASS so that a cancel is noticed between them. A
    // timeout of 2.5 PASS is waited as 1, 1 and 0.5; the last slice's timeout goes back to the
    // caller, as do a frame or any other error at once.
    std::expected<kavelon_delivery::SealedChunk, DriverError> receive(std::chrono::milliseconds timeout) override {
        for (;;) {
            if (stopped()) return closed();
            const auto slice = std::min(timeout, PASS);
            auto frame = driver_.receive(slice);
            // Checked again after the wait, so a frame that arrived while the flag was being set
            // is dropped and not handed to the batch.
            if (stopped()) return closed();
            if (frame || !timed_out(frame.error()) || timeout <= slice) return frame;
            timeout -= slice;
        }
    }

private:
    using TransportError = kavelon_delivery::transport::TransportError;

    // Has a side effect: the first call after a cancel closes the peer, and peer_closed_ keeps
    // later calls from closing it again. That member is unsynchronised, so the channel belongs to
    // one thread.
    bool stopped() {
        if (!cancel_.load()) return false;
        if (!peer_closed_) {
            if (auto* peer = driver_.peer()) peer->close();
            peer_closed_ = true;
        }
        return true;
    }
    // OpenTimeout inside a transport error is the one outcome that lets receive go on to the next
    // slice.
    static bool timed_out(const DriverError& e) {
        const auto* t = std::get_if<TransportError>(&e.cause);
        return e.kind == DriverError::Kind::Transport && t != nullptr && t->kind == TransportError::Kind::OpenTimeout;
    }
    static std::unexpected<DriverError> closed() {
        return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::ChannelClosed)));
    }

    // Both are borrowed: the driver and the cancel flag have to outlive the channel.
    InternetDriver& driver_;
    const std::atomic<bool>& cancel_;
    bool peer_closed_ = false;
};

// The stack can refuse a frame a moment before the channel reports that the
// other side closed it; the report gets that moment before the failure is
// told. Read before this side closes the peer itself.
std::string batch_failure(const TransferError& error, const kavelon_delivery::PeerConnection* peer) {
    // An upper bound, not a fixed delay: the loop polls every 10 ms and stops as soon as the
    // channel reports closed. Errors of other kinds skip the wait.
    constexpr std::chrono::seconds grace{2};
    if (error.kind == TransferError::Kind::Transport && peer != nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (peer->channel_open() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return describe(error, peer);
}

// A cancelled run publishes nothing, so the progress keeps the phase it had when the run stopped.
// Success also clears the error, which might still hold an earlier message.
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

// Each run gets new handles, so a cancel or typed code left from an earlier run cannot reach it.
// No lock is needed yet, as no other thread has seen these objects.
Handles RunState::fresh(std::uint64_t files_total) {
    Handles h{std::make_shared<delivery::SharedInternetProgress>(), std::make_shared<std::atomic<bool>>(false),
              std::make_shared<delivery::TypedCode>()};
    h.progress->value.phase = Phase::Opening;
    h.progress->value.files_total = files_total;
    return h;
}

Progress RunState::progress() const {
    std::lock_guard lock(handles_.progress->mutex);
    return handles_.progress->value;
}

// `change` runs while the progress mutex is held. It must not call progress() or publish(), since
// the mutex is not recursive, and should be short because progress() waits for the same lock.
void RunState::publish(const std::function<void(Progress&)>& change) {
    std::lock_guard lock(handles_.progress->mutex);
    change(handles_.progress->value);
}

// Taking the code empties the slot, so one entry is tried once and a wrong code is not retried on
// every pass.
std::optional<std::string> RunState::take_code() {
    std::lock_guard lock(handles_.typed_code->mutex);
    return std::exchange(handles_.typed_code->value, std::nullopt);
}

// Drives the connection by calling step until it reports Connected. The state is examined before
// the deadline, so a connection made by the last step still counts, and at least one step is taken
// unless the run is already cancelled.
std::expected<void, Abort> wait_for_peer(InternetDriver& driver, RunState& state, std::uint64_t peer_wait_secs) {
    const auto deadline = std::chrono::steady_clock::now() + wait_of(peer_wait_secs);
    const kavelon_signaling::SystemClock clock;
    for (;;) {
        if (state.cancelled()) return cancelled();
        auto status = driver.step(clock);
        if (!status) return failed(describe(status.error(), driver.status()));
        if (status->state == DriverState::Connected) return {};
        if (status->state == DriverState::Closed || status->state == DriverState::Failed)
            return failed(not_connected(*status));
        if (std::chrono::steady_clock::now() >= deadline)
            return failed(k::the_other_device_did_not_connect_in_time);
        std::this_thread::sleep_for(PASS);
    }
}

// Starts a deadline of its own, separate from the one for the peer. A wrong code does not extend
// it or end the run: the message is shown and the user may type again until time runs out. Any
// other confirm error is final.
std::expected<void, Abort> wait_for_confirmation(InternetDriver& driver, RunState& state,
                                                 std::uint64_t peer_wait_secs) {
    const auto deadline = std::chrono::steady_clock::now() + wait_of(peer_wait_secs);
    if (state.cancelled()) return cancelled();
    for (;;) {
        if (auto typed = state.take_code()) {
            auto confirmed = driver.confirm(*typed);
            if (confirmed) {
                state.publish([](Progress& p) { p.error.reset(); });
                return {};
            }
            if (confirmed.error().kind != DriverError::Kind::CodeMismatch) return failed(describe(confirmed.error()));
            state.publish([](Progress& p) { p.error = std::string(i18n::tr(k::the_code_did_not_match_check_the_digits)); });
        }
        if (std::chrono::steady_clock::now() >= deadline) return failed(k::the_confirmation_code_was_not_entered_in_time);
        std::this_thread::sleep_for(PASS);
        // Tested right after the sleep and before the next take_code, so a code typed after a
        // cancel was seen is not tried.
        if (state.cancelled()) return cancelled();
    }
}

// The sending side. On success the result is the number of files sent. Frames are prepared before
// the session is opened, so the invite code appears only when the files are ready to go.
std::expected<std::uint64_t, Abort> transfer(const Request& request, RunState& state,
                                             delivery::StagingFolder& staging, const RunOptions& options) {
    if (auto problem = endpoint_problem(request.service_url)) return failed(*problem);
    std::vector<kavelon_delivery::OutgoingFile> files;
    try {
        auto prepared = delivery::prepare_entries(request.frames, staging, state.cancel_flag());
        if (!prepared) return failed(prepared.error());
        for (auto& e : *prepared) files.push_back({std::move(e.name), std::move(e.path), e.size, e.sha256});
    } catch (...) {
        return failed(k::preparing_the_frames_broke_off);
    }
    if (state.cancelled()) return cancelled();
    auto c = connect(request, true, options);
    if (!c) return std::unexpected(c.error());
    const kavelon_delivery::SignalingClient client(c->http, request.service_url, request.token);
    const kavelon_signaling::SystemClock clock;
    auto opened = InternetDriver::host(client, c->config, c->consent, c->turn, clock, options.peers);
    if (!opened) return failed(describe(opened.error()));
    // `opened` keeps ownership; the reference is valid until this function returns.
    InternetDriver& driver = **opened;
    state.publish([&](Progress& p) {
        p.phase = Phase::Invite;
        // The session id doubles as the invite code: it is what the receiver types in and passes
        // to join.
        p.invite_code = driver.session_id();
    });
    // Once the session is hosted, every early return goes through this. The result of close is
    // ignored so that the original reason reaches the user.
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
    if (auto confirmed = wait_for_confirmation(driver, state, request.peer_wait_secs); !confirmed)
        return close_after(confirmed.error());
    // The counters restart from zero because the batch callback below adds to them file by file.
    state.publish([&](Progress& p) {
        p.phase = Phase::Transferring;
        p.files_total = files.size();
        p.files_done = 0;
        p.bytes_done = 0;
        p.error.reset();
    });
    const auto chunk = chunk_bytes(driver.peer());
    // The driver serves as the channel itself here, without the StoppableChannel wrapper the
    // receiver needs, because send_batch is given the cancel flag and reports a stop as
    // Kind::Cancelled.
    auto sent = kavelon_delivery::send_batch(driver, driver, files, chunk, state.cancel_flag(),
                                             [&](const TransferOutcome& file) {
                                                 state.publish([&](Progress& p) {
                                                     ++p.files_done;
                                                     p.bytes_done = saturating_add(p.bytes_done, file.bytes);
                                                 });
                                             });
    const auto told = sent ? std::string() : batch_failure(sent.error(), driver.peer());
    (void)driver.close(clock);
    // A batch that finished counts as sent even if the flag was set at the last moment.
    if (sent) return sent->files.size();
    if (sent.error().kind == TransferError::Kind::Cancelled) return cancelled();
    return failed(told);
}

// The receiving side. On success the result is the number of files received. The address, invite
// code and folder are checked before any network work, so a mistake in them is reported at once.
std::expected<std::uint64_t, Abort> receive_transfer(const Request& request, RunState& state,
                                                     const RunOptions& options) {
    if (auto problem = endpoint_problem(request.service_url)) return failed(*problem);
    const auto invite = std::string(kavelon_base::trim_white_space(request.invite_code));
    if (invite.empty()) return failed(k::no_invite_code);
    if (!request.receive_dir) return failed(k::no_folder_chosen_to_receive_into);
    const auto& folder = *request.receive_dir;
    std::error_code ec;
    // A folder that already exists is not an error for create_directories.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return failed(i18n::tr_format(k::the_receive_folder_could_not_be_created, {{"detail", i18n::Arg::text(ec.message())}}));
    }
    // Without a token the ICE configuration is not requested, and the servers come from the
    // environment or the service address.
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
    if (auto confirmed = wait_for_confirmation(*driver, state, request.peer_wait_secs); !confirmed)
        return std::unexpected(confirmed.error());
    // The code has served its purpose once confirmed, so it is removed from the progress.
    state.publish([](Progress& p) {
        p.phase = Phase::Transferring;
        p.confirmation_code.reset();
    });
    std::uint64_t received = 0;
    const auto wait = wait_of(request.peer_wait_secs);
    std::expected<kavelon_delivery::BatchOutcome, TransferError> batch = std::unexpected(TransferError{});
    // Declared after the driver it borrows, so it is destroyed first.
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
    const auto told = batch ? std::string() : batch_failure(batch.error(), driver->peer());
    (void)driver->close(clock);
    // Cancel is tested before the batch result, because a stop reaches the batch as a closed
    // channel and would otherwise be reported as a failure. It also takes precedence over a batch
    // that has just completed.
    if (state.cancelled()) return cancelled();
    if (batch) return batch->files.size();
    return failed(told);
}

// The staging folder is removed only after transfer has returned, since the batch reads the
// prepared files until then. This happens on success, failure and cancel alike.
void run(const Request& request, const Handles& handles, delivery::StagingFolder& staging,
         const RunOptions& options) {
    RunState state(handles);
    end_run(state, transfer(request, state, staging, options));
    staging.remove();
}

void run_receive(const Request& request, const Handles& handles, const RunOptions& options) {
    RunState state(handles);
    end_run(state, receive_transfer(request, state, options));
}

// Both launchers share one immutable copy of the options, which lives as long as either launcher
// or a task started by it. They only queue the work and return.
delivery::InternetRuns runs(RunOptions options) {
    auto shared = std::make_shared<const RunOptions>(std::move(options));
    return {
        [shared](kavelon_delivery::Runtime& runtime, Request request, Handles handles,
                 std::shared_ptr<delivery::StagingFolder> staging) {
            // The run's texts are shown as they come, so they are formed in the
            // window's language.
            runtime.spawn_blocking(i18n::in_current_lang([shared, request = std::move(request), handles = std::move(handles),
                                    staging = std::move(staging)] { run(request, handles, *staging, *shared); }));
        },
        [shared](kavelon_delivery::Runtime& runtime, Request request, Handles handles,
                 std::shared_ptr<delivery::StagingFolder>) {
            // The task owns the request and holds shared handles, so the run can go on publishing
            // after the caller has dropped its own copies. The staging argument is left unnamed,
            // as a receive has none.
            runtime.spawn_blocking(i18n::in_current_lang([shared, request = std::move(request), handles = std::move(handles)] {
                run_receive(request, handles, *shared);
            }));
        },
    };
}

}  // namespace kavelon_desktop::internet
