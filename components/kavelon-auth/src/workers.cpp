/*
 * Runs sign-in, restore and sign-out on detached threads and reports their progress as events on
 * an AuthSession. spawn_worker() builds the transport and hands a job its ends of the session; the
 * login jobs then go through request, parse and save, checking the cancel flag between steps.
 * Small helpers send the closing event and return the matching result together, so the two cannot
 * drift apart. A TerminalGuard behind the event sink drops whatever follows a final event.
 * Sign-out uses no HTTP transport and bypasses both the guard and spawn_worker().
 */
#include "kavelon_auth/workers.hpp"

#include <thread>

#include <sodium.h>

#include "kavelon_auth/pkce.hpp"
#include "kavelon_base/sha256.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_http/network_transport.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "saturating.hpp"

namespace kavelon_auth::login {
namespace {

using kavelon_domain::AuthEvent;
using kavelon_domain::OAuthToken;
using Outcome = std::expected<OAuthToken, LoginError>;

// The message is taken before error is moved into the result.
Outcome fail(const EventSink& events, AuthError error) {
    events(AuthEvent{AuthEvent::Failed{error.message()}});
    return std::unexpected(LoginError::auth(std::move(error)));
}

Outcome cancelled(const EventSink& events) {
    events(AuthEvent{AuthEvent::Cancelled{}});
    return std::unexpected(LoginError::cancelled());
}

// Authorized goes out only once the store has accepted the token; a failed save ends the sign-in
// even though the provider granted it.
Outcome save(kavelon_domain::TokenStore& store, OAuthToken token, const EventSink& events) {
    if (auto saved = store.save(token); !saved) {
        const i18n::Message text = saved.error().message();
        events(AuthEvent{AuthEvent::Failed{text}});
        return std::unexpected(LoginError::storage(text));
    }
    events(AuthEvent{AuthEvent::Authorized{}});
    return token;
}

// A transport failure as an AuthError, else the answer read by `parse`.
template <class Parse>
auto send_and_read(const YandexOAuth& oauth, std::string_view url, std::string form, Parse&& parse)
    -> decltype(parse(std::declval<const kavelon_http::HttpResponse&>())) {
    auto answer = oauth.post_form(url, std::move(form));
    if (!answer) return std::unexpected(std::move(answer.error()));
    return parse(*answer);
}

// Sends through the session and remembers whether the session has ended, so
// a worker that dies half-way still ends it once.
class TerminalGuard {
public:
    explicit TerminalGuard(kavelon_domain::ChannelSender<AuthEvent> sender)
        : sender_(std::make_shared<kavelon_domain::ChannelSender<AuthEvent>>(std::move(sender))),
          ended_(std::make_shared<bool>(false)) {}

    EventSink sink() const {
        // Copies of the sink share one sender and one flag, so a final event sent through one of
        // them silences the rest. The flag is a plain bool: call the sinks from one thread.
        return [sender = sender_, ended = ended_](AuthEvent event) {
            if (*ended) return;
            *ended = event.is_final();
            (void)sender->send(std::move(event));
        };
    }
    // Does nothing if a final event has already gone out.
    void end_with(i18n::Message text) const { sink()(AuthEvent{AuthEvent::Failed{std::move(text)}}); }

private:
    std::shared_ptr<kavelon_domain::ChannelSender<AuthEvent>> sender_;
    std::shared_ptr<bool> ended_;
};

}  // namespace

void ThreadSleeper::sleep_until_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) {
    using std::chrono::steady_clock;
    // PollInterval can yield milliseconds::max(), which would overflow when added to now; 100
    // years or more therefore means no deadline.
    const steady_clock::time_point deadline =
        duration >= std::chrono::hours(24 * 365 * 100) ? steady_clock::time_point::max() : steady_clock::now() + duration;
    while (!cancel.load()) {
        const steady_clock::time_point now = steady_clock::now();
        if (now >= deadline) return;
        // Sleeps at most 100 ms at a time so cancellation is noticed quickly: 250 ms is slept as
        // about 100, 100 and 50.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(deadline - now, std::chrono::milliseconds(100)));
    }
}

WorkerSetup WorkerSetup::production() {
    return WorkerSetup{
        [] () -> std::expected<std::shared_ptr<const kavelon_http::HttpTransport>, kavelon_http::TransportError> {
            // Runs when spawn_worker() calls the factory on its thread, so a failure here becomes
            // a Failed event rather than an error for the spawner.
            auto transport = kavelon_http::NetworkTransport::create();
            if (!transport) return std::unexpected(std::move(transport.error()));
            return std::shared_ptr<const kavelon_http::HttpTransport>(std::move(*transport));
        },
        std::make_shared<SystemClock>(), std::make_shared<ThreadSleeper>()};
}

Outcome run_login(const YandexOAuth& oauth, kavelon_domain::TokenStore& store, const ClientCredentials& credentials,
                  const DeviceCodeRequest& request, const Clock& clock, Sleeper& sleeper,
                  const std::atomic<bool>& cancel, const EventSink& events) {
    auto code = send_and_read(oauth, DEVICE_CODE_URL, request.form(), [](const kavelon_http::HttpResponse& r) {
        return parse_device_code(r.status, r.text());
    });
    if (!code) return fail(events, std::move(code.error()));
    // A negative lifetime is reported as 0, since a cast to unsigned would turn -1 into a huge
    // number.
    events(AuthEvent{AuthEvent::Codes{code->user_code, code->verification_url,
                                      static_cast<std::uint64_t>(std::max<std::int64_t>(code->expires_in, 0))}});
    DeviceFlow flow = DeviceFlow::start(*code, clock.now_unix());

    // The first poll goes out at once; later ones follow the wait at the end of the loop.
    while (true) {
        if (cancel.load()) return cancelled(events);
        // Taken before the request, so expiry errs early: sent at 1000, answered at 1008, a
        // lifetime of 3600 gives 4600, not 4608.
        const std::int64_t sent_at = clock.now_unix();
        auto poll = send_and_read(oauth, TOKEN_URL, device_token_form(credentials, flow.device_code),
                                  [&](const kavelon_http::HttpResponse& r) {
                                      return parse_token_poll(r.status, r.text(), sent_at);
                                  });
        if (!poll) return fail(events, std::move(poll.error()));
        DeviceFlowState state = flow.on_poll(std::move(*poll), clock.now_unix());
        // A sign-in replaced or cancelled while the request was out must not
        // store what it brought back.
        if (cancel.load()) return cancelled(events);
        if (auto* granted = std::get_if<DeviceFlowState::Granted>(&state.value)) {
            return save(store, std::move(granted->token), events);
        }
        if (std::holds_alternative<DeviceFlowState::Expired>(state.value)) return fail(events, AuthError::expired());
        // A zero interval would poll without a pause, hence the default. It is read after
        // on_poll() so that a SlowDown already lengthens this wait.
        const auto wait = flow.interval.seconds == 0 && flow.interval.nanoseconds == 0
                              ? std::chrono::milliseconds(DEFAULT_POLL_WAIT)
                              : flow.interval.as_milliseconds();
        sleeper.sleep_until_cancelled(wait, cancel);
    }
}

Outcome run_code_login(const YandexOAuth& oauth, kavelon_domain::TokenStore& store, const ClientCredentials& credentials,
                       const Clock& clock, Sleeper& sleeper, const std::atomic<bool>& cancel, const EventSink& events,
                       kavelon_domain::ChannelReceiver<std::string>& codes) {
    // The verifier stays in this call until the token request; the event carries just the
    // challenge inside the URL.
    const Pkce pkce = Pkce::generate();
    events(AuthEvent{AuthEvent::AwaitingCode{AuthorizeRequest(credentials.client_id, pkce).url()}});
    const std::int64_t deadline = detail::saturating_add(clock.now_unix(), CODE_WAIT_SECONDS);

    std::string code;
    while (code.empty()) {
        if (cancel.load()) return cancelled(events);
        std::string typed;
        // A blocking receive would keep the loop from looking at the cancel flag and the deadline.
        const auto got = codes.try_recv(typed);
        if (got == kavelon_domain::RecvStatus::Closed) return cancelled(events);
        // Blank input leaves code empty, so the wait goes on.
        if (got == kavelon_domain::RecvStatus::Item) code = kavelon_base::trim_white_space(typed);
        if (!code.empty()) break;
        // Reached only when this round brought no code, so one already queued at the deadline is
        // still accepted.
        if (clock.now_unix() >= deadline) return fail(events, AuthError::expired());
        sleeper.sleep_until_cancelled(CODE_POLL_PAUSE, cancel);
    }

    if (cancel.load()) return cancelled(events);
    const std::int64_t sent_at = clock.now_unix();
    auto token = send_and_read(oauth, TOKEN_URL, code_token_form(credentials, code, pkce.verifier, VERIFICATION_CODE_URL),
                               [&](const kavelon_http::HttpResponse& r) {
                                   return parse_token_response(r.status, r.text(), sent_at);
                               });
    // Checked before the result is looked at, so a cancelled sign-in reports Cancelled even if the
    // request failed, and a granted token is not stored.
    if (cancel.load()) return cancelled(events);
    if (!token) return fail(events, std::move(token.error()));
    return save(store, std::move(*token), events);
}

kavelon_domain::AuthSession spawn_worker(const TransportFactory& transport, Job job) {
    // The worker moves out of *ends.code without a check, so the session must be created with that
    // end present, even for jobs that read no code.
    auto [session, ends] = kavelon_domain::AuthSession::create(true);
    std::thread(i18n::in_current_lang([factory = transport, job = std::move(job), ends = std::move(ends)]() mutable {
        const TerminalGuard guard(std::move(ends.events));
        // An exception that escaped the thread function would terminate the process; here it ends
        // the session with its text, unless a final event went first.
        try {
            auto built = factory();
            if (!built) {
                guard.end_with(built.error().said());
                return;
            }
            WorkerEnds worker{guard.sink(), std::move(*built), std::move(*ends.code), std::move(ends.cancel)};
            job(worker);
        } catch (const std::exception& e) {
            guard.end_with(i18n::Message::verbatim(e.what()));
        }
    })).detach();
    // session is a structured binding, which return does not move implicitly, so std::move is
    // needed to avoid a copy.
    return std::move(session);
}

kavelon_domain::AuthSession spawn_restore(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                          WorkerSetup setup) {
    return spawn_worker(setup.transport, [backend = std::move(backend), credentials = std::move(credentials),
                                          clock = setup.clock](WorkerEnds& ends) {
        // A restore reads no code and cannot be cancelled.
        ends.cancel.reset();
        KeyringTokenStore store(backend);
        // No error can still mean no token: an empty optional ends in SignedOut.
        const auto restored = restore_token(YandexOAuth(ends.transport), store, *clock, credentials);
        if (!restored) {
            ends.events(AuthEvent{AuthEvent::Failed{restored.error().message()}});
        } else if (*restored) {
            ends.events(AuthEvent{AuthEvent::Authorized{}});
        } else {
            ends.events(AuthEvent{AuthEvent::SignedOut{}});
        }
    });
}

kavelon_domain::AuthSession spawn_login(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                        DeviceCodeRequest request, WorkerSetup setup) {
    // setup is copied, not moved: setup.transport is passed by reference in the same call, and a
    // move could empty it before spawn_worker() copies it.
    return spawn_worker(setup.transport, [backend = std::move(backend), credentials = std::move(credentials),
                                          request = std::move(request), setup](WorkerEnds& ends) {
        KeyringTokenStore store(backend);
        (void)run_login(YandexOAuth(ends.transport), store, credentials, request, *setup.clock, *setup.sleeper,
                        *ends.cancel, ends.events);
    });
}

kavelon_domain::AuthSession spawn_code_login(std::shared_ptr<SecretBackend> backend, ClientCredentials credentials,
                                             WorkerSetup setup) {
    return spawn_worker(setup.transport, [backend = std::move(backend), credentials = std::move(credentials),
                                          setup](WorkerEnds& ends) {
        KeyringTokenStore store(backend);
        (void)run_code_login(YandexOAuth(ends.transport), store, credentials, *setup.clock, *setup.sleeper,
                             *ends.cancel, ends.events, ends.code);
    });
}

kavelon_domain::AuthSession spawn_logout(std::shared_ptr<SecretBackend> backend) {
    auto [session, ends] = kavelon_domain::AuthSession::create(false);
    // One event is sent, straight to the channel, so no guard is needed to drop later ones.
    std::thread(i18n::in_current_lang([backend = std::move(backend), events = std::move(ends.events)]() mutable {
        KeyringTokenStore store(backend);
        auto cleared = store.clear();
        (void)events.send(cleared ? AuthEvent{AuthEvent::SignedOut{}}
                                  : AuthEvent{AuthEvent::Failed{cleared.error().message()}});
    })).detach();
    return std::move(session);
}

// Makes a random version 4 UUID as 36 characters of lower-case text.
std::string new_device_id() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Sets the version nibble to 4: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the UUID variant: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string out = kavelon_base::hex_lower(bytes);
    // From the back, so each dash leaves the earlier places where they are.
    for (const std::size_t at : {20u, 16u, 12u, 8u}) out.insert(at, 1, '-');
    return out;
}

}  // namespace kavelon_auth::login
