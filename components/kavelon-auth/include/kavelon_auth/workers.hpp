#pragma once
// The sign-in workers: each restore, sign-in and sign-out runs on a
// detached thread of its own and reports through an AuthSession. A worker
// sends exactly one terminal event, whatever happens to it.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kavelon_auth/flow.hpp"
#include "kavelon_auth/login.hpp"
#include "kavelon_auth/protocol.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_domain/auth_event.hpp"
#include "kavelon_http/transport.hpp"

namespace kavelon_auth::login {

// The cancellable wait of the sign-in jobs. Blocks the calling thread.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Returns at the end of `duration`, or within 100 ms of `cancel` being
    // set (at once when it is set at entry).
    virtual void sleep_until_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) = 0;
};

class ThreadSleeper final : public Sleeper {
public:
    void sleep_until_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) override;
};

// Sends one event; a session that is gone drops it.
using EventSink = std::function<void(kavelon_domain::AuthEvent)>;

// Builds the transport of one worker, on the worker's thread.
using TransportFactory =
    std::function<std::expected<std::shared_ptr<const kavelon_http::HttpTransport>, kavelon_http::TransportError>()>;

// What every worker is built from. `production()` is a NetworkTransport, the
// wall clock and the thread sleeper; tests give their own.
struct WorkerSetup {
    TransportFactory transport;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Sleeper> sleeper;

    [[nodiscard]] static WorkerSetup production();
};

// The device flow waits this long between polls when the provider's
// interval is 0, so a zero never polls in a tight loop.
inline constexpr std::chrono::seconds DEFAULT_POLL_WAIT{5};
// The code flow gives up after this long without a typed code.
inline constexpr std::int64_t CODE_WAIT_SECONDS = 1200;
inline constexpr std::chrono::milliseconds CODE_POLL_PAUSE{250};

// Device-code sign-in: Codes, then one terminal event. The flag is checked
// before every poll, inside every wait and after every answer before a
// grant is saved, so a cancelled or replaced sign-in never stores a token.
std::expected<kavelon_domain::OAuthToken, LoginError> run_login(
    const YandexOAuth& oauth, kavelon_domain::TokenStore& store, const ClientCredentials& credentials,
    const DeviceCodeRequest& request, const Clock& clock, Sleeper& sleeper, const std::atomic<bool>& cancel,
    const EventSink& events);

// Code sign-in with a proof key: AwaitingCode, then one terminal event. A
// closed code channel (the session was dropped) ends it as cancelled.
std::expected<kavelon_domain::OAuthToken, LoginError> run_code_login(
    const YandexOAuth& oauth, kavelon_domain::TokenStore& store, const ClientCredentials& credentials,
    const Clock& clock, Sleeper& sleeper, const std::atomic<bool>& cancel, const EventSink& events,
    kavelon_domain::ChannelReceiver<std::string>& codes);

// The worker's side of a session as a job receives it.
struct WorkerEnds {
    EventSink events;
    std::shared_ptr<const kavelon_http::HttpTransport> transport;
    kavelon_domain::ChannelReceiver<std::string> code;
    std::shared_ptr<std::atomic<bool>> cancel;
};

using Job = std::function<void(WorkerEnds&)>;

// Starts `job` on a detached thread after building its transport there; a
// transport that cannot be built, or a job that throws, ends the session
// with Failed.
kavelon_domain::AuthSession spawn_worker(const TransportFactory& transport, Job job);

kavelon_domain::AuthSession spawn_restore(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                          WorkerSetup setup);
kavelon_domain::AuthSession spawn_login(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                        DeviceCodeRequest request, WorkerSetup setup);
kavelon_domain::AuthSession spawn_code_login(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                             WorkerSetup setup);
// No transport: removes the token record; "device-id" stays.
kavelon_domain::AuthSession spawn_logout(std::shared_ptr<SecretBackend> backend);

// A random UUID of version 4, 36 lower-case characters.
[[nodiscard]] std::string new_device_id();

}  // namespace kavelon_auth::login
