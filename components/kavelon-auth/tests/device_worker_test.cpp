/*
 * Drives the device-code login, in which the worker shows a user code and polls the provider until
 * it grants, refuses or runs out of time. Each test scripts the fake's answers, runs the worker to
 * its end, then checks the events, the requests, the recorded waits and what was stored. Fake
 * waits move the fake clock, so deadlines and expiries can be worked out from the intervals.
 * Cancelling goes through a shared flag that hooks set in the middle of a run. The last test
 * covers the real sleeper instead.
 */
#include <gtest/gtest.h>

#include "worker_fixture.hpp"

namespace kavelon_auth {
namespace {

using namespace std::chrono_literals;
using kavelon_auth_testing::FakeAnswer;
using kavelon_auth_testing::FormPairs;
using kavelon_auth_testing::OAuthFake;
using kavelon_domain::AuthEvent;
using Strings = std::vector<std::string>;

constexpr std::int64_t NOW = WorkerFixture::NOW;
const FakeAnswer PENDING{400, R"({"error":"authorization_pending"})"};
const FakeAnswer SLOW_DOWN{400, R"({"error":"slow_down"})"};
const FakeAnswer GRANT{200, OAuthFake::token_body("access-d", std::string("refresh-d"), 3600)};
// The event text expected when the device-code answer is left at the fake's default: user code,
// address, then lifetime in seconds.
const std::string CODES = "Codes(USER-1, https://oauth.yandex.ru/device, 300)";

// Fails every send after the first `good` ones, like a network that went.
class FailingAfter final : public kavelon_http::HttpTransport {
public:
    FailingAfter(std::shared_ptr<const kavelon_http::HttpTransport> inner, int good) : inner_(std::move(inner)), left_(good) {}
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(kavelon_http::HttpRequest r) const override {
        // The count is compared before it drops. Starting from 3, the sends see 3, 2 and 1 and
        // pass; the fourth sees 0 and fails, as do those after it.
        if (left_-- <= 0) return std::unexpected(kavelon_http::TransportError{"error sending request"});
        return inner_->send(std::move(r));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest r) const override {
        // Streams are passed on without being counted.
        return inner_->send_stream(std::move(r));
    }

private:
    std::shared_ptr<const kavelon_http::HttpTransport> inner_;
    // Mutable because send() is const. It is a plain int, so sends through one instance must not
    // overlap.
    mutable int left_;
};

struct DeviceWorker : WorkerFixture {
    DeviceWorker() : WorkerFixture(ClientCredentials{"device-client", std::string("secret")}) {}
    // The trailing blank in the device id is deliberate input: the first test expects it to reach
    // the provider unchanged.
    const DeviceCodeRequest request{"device-client", "abc ", "Kavelon desktop", std::string(DISK_SCOPE)};

    // An empty pointer selects the provider's own transport; a test passes another one to make the
    // network fail.
    std::expected<kavelon_domain::OAuthToken, LoginError> run(std::shared_ptr<const kavelon_http::HttpTransport> t = {}) {
        return login::run_login(YandexOAuth(t ? t : provider.transport()), store, credentials, request, clock, sleeper,
                                cancel, sink());
    }
    // Counts the token requests the fake has seen since the test began. The path has no /oauth
    // prefix because the server hands the fake the bare path. A request that fails in the
    // transport does not reach the fake and is not counted.
    std::size_t polls() const {
        std::size_t n = 0;
        for (const auto& r : fake.requests()) n += r.path == "/token";
        return n;
    }
};

TEST_F(DeviceWorker, PollsAtOnceThenEveryIntervalAndStoresTheGrant) {
    fake.script_polls("device-1", {PENDING, PENDING, GRANT});
    const auto token = run();
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{CODES, "Authorized"}));
    // Three polls but two waits: the first poll goes out without waiting. With the device-code
    // request that makes the four requests checked below.
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::milliseconds>{5s, 5s}));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].pairs, (FormPairs{{"client_id", "device-client"},
                                            {"device_id", "abc "},
                                            {"device_name", "Kavelon desktop"},
                                            {"scope", "cloud_api:disk.read cloud_api:disk.write"}}));
    EXPECT_EQ(requests[1].pairs, (FormPairs{{"grant_type", "device_code"},
                                            {"code", "device-1"},
                                            {"client_id", "device-client"},
                                            {"client_secret", "secret"}}));
    EXPECT_EQ(store.load().value(), std::optional(*token));
    EXPECT_EQ(token->access_token, "access-d");
    EXPECT_EQ(token->expires_at->seconds, NOW + 10 + 3600);  // the third poll went out 10 s in
}

TEST_F(DeviceWorker, SlowDownsLengthenTheWait) {
    fake.script_polls("device-1", {SLOW_DOWN, SLOW_DOWN, GRANT});
    ASSERT_TRUE(run());
    // Each slow_down adds 5 s to the interval and the increase stays: 5 becomes 10, then 15.
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::milliseconds>{10s, 15s}));
}

TEST_F(DeviceWorker, IntervalZeroWaitsTheDefault) {
    // The parser passes an interval of 0 through, so it is the worker that must replace it with 5
    // s; otherwise it would poll without a pause.
    fake.answer_device_code({200, R"({"device_code":"device-1","user_code":"USER-1","interval":0})"});
    fake.script_polls("device-1", {PENDING, PENDING, GRANT});
    ASSERT_TRUE(run());
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::milliseconds>{5s, 5s}));
}

TEST_F(DeviceWorker, EndsWithOneTerminalEventAndStoresNothing) {
    struct Case {
        const char* name;
        std::vector<FakeAnswer> polls;
        std::string last;
        std::size_t polls_sent;
    };
    // An unreadable answer ends the login at the first poll and is not retried, just like an
    // explicit refusal. Only pending and slow_down keep the worker polling.
    const Case cases[] = {
        {"access_denied", {PENDING, {403, R"({"error":"access_denied"})"}}, "Failed(доступ отклонён пользователем)", 2},
        {"expired_token", {{400, R"({"error":"expired_token"})"}}, "Failed(код подтверждения истёк, начните заново)", 1},
        {"unreadable", {{502, "Bad Gateway"}},
         "Failed(некорректный ответ OAuth: expected value at line 1 column 1 (HTTP 502))", 1},
    };
    for (const auto& c : cases) {
        OAuthFake& f = fake;
        f.script_polls("device-1", c.polls);
        events.clear();
        // The fake keeps its requests across the cases, so the polls of one case are the
        // difference from this count.
        const std::size_t before = polls();
        EXPECT_FALSE(run()) << c.name;
        EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{CODES, c.last})) << c.name;
        EXPECT_EQ(polls() - before, c.polls_sent) << c.name;
        EXPECT_FALSE(backend->entry("yandex-disk")) << c.name;
    }
}

TEST_F(DeviceWorker, RefusedDeviceCodeSendsFailedOnly) {
    fake.answer_device_code({401, R"({"error":"invalid_client","error_description":"Wrong client secret"})"});
    // The error value carries the separator along with the description, and the display text
    // appends it as it is.
    EXPECT_EQ(run().error(), LoginError::auth(AuthError::invalid_client(": Wrong client secret")));
    // No code was obtained, so there is no Codes event before the failure and no poll after it.
    EXPECT_EQ(kavelon_auth_testing::describe(events),
              (Strings{"Failed(приложение не найдено, заблокировано или неверный секрет: Wrong client secret)"}));
    EXPECT_EQ(polls(), 0u);
}

TEST_F(DeviceWorker, TransportFailureOnTheThirdPollEndsIt) {
    fake.script_polls("device-1", {PENDING});
    // The device-code request and two polls get through.
    EXPECT_FALSE(run(std::make_shared<FailingAfter>(provider.transport(), 3)));
    // The third poll fails on its way out, after the second wait, so the fake sees two polls while
    // the sleeper has two waits. One transport failure is enough to end the login.
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{CODES, "Failed(сеть недоступна: не удалось отправить запрос)"}));
    EXPECT_EQ(polls(), 2u);
    EXPECT_EQ(sleeper.waits().size(), 2u);
}

TEST_F(DeviceWorker, GrantAtTheDeadlineIsDropped) {
    // Polls fall due at 0, 5 and 10 s, and the lifetime is 10 s. The grant therefore belongs to
    // the very moment of the deadline, which already counts as expired.
    fake.answer_device_code({200, R"({"device_code":"device-1","user_code":"USER-1","interval":5,"expires_in":10})"});
    fake.script_polls("device-1", {PENDING, PENDING, GRANT});
    EXPECT_EQ(run().error(), LoginError::auth(AuthError::expired()));
    EXPECT_EQ(kavelon_auth_testing::describe(events).back(), "Failed(код подтверждения истёк, начните заново)");
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST_F(DeviceWorker, NegativeLifetimeShowsZeroAndExpiresAtTheFirstAnswer) {
    // The parser keeps the negative lifetime. The user is shown 0 instead of -5, and the deadline
    // has passed before the first answer, so even an immediate grant is refused.
    fake.answer_device_code({200, R"({"device_code":"device-1","user_code":"USER-1","expires_in":-5})"});
    fake.script_polls("device-1", {GRANT});
    EXPECT_FALSE(run());
    EXPECT_EQ(kavelon_auth_testing::describe(events),
              (Strings{"Codes(USER-1, https://oauth.yandex.ru/device, 0)", "Failed(код подтверждения истёк, начните заново)"}));
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST_F(DeviceWorker, FailingSaveReportsTheStoreText) {
    fake.script_polls("device-1", {GRANT});
    // The backend's own wording, including its reason, does not reach the event; a fixed text for
    // the failed save does. Authorized is not sent, since the token was not stored.
    backend->fail_set("Couldn't access platform storage: locked");
    EXPECT_FALSE(run());
    EXPECT_EQ(kavelon_auth_testing::describe(events),
              (Strings{CODES, "Failed(не удалось сохранить токен: нет доступа к хранилищу паролей)"}));
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST_F(DeviceWorker, CancelDuringAWaitSendsNoFurtherPoll) {
    fake.script_polls("device-1", {PENDING});
    // The flag is set in the wait after the first poll, so the worker has to check it between
    // waking and polling again.
    sleeper.on_wait([this](std::size_t) { cancel = true; });
    EXPECT_EQ(run().error(), LoginError::cancelled());
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{CODES, "Cancelled"}));
    EXPECT_EQ(polls(), 1u);
}

TEST_F(DeviceWorker, GrantArrivingAfterTheSessionWasReplacedIsNotStored) {
    fake.script_polls("device-1", {PENDING, GRANT});
    // Sign-out replaces the session while the granting poll is out.
    fake.on_request([this](const auto& r) {
        // The count includes the request being handled, so 2 means the poll that is about to be
        // granted. The worker receives a valid token with the flag already set and must drop it
        // before saving.
        if (r.path == "/token" && polls() == 2) cancel = true;
    });
    EXPECT_EQ(run().error(), LoginError::cancelled());
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{CODES, "Cancelled"}));
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST(ThreadSleeper, FlagAtEntryAndDuringTheWait) {
    login::ThreadSleeper sleeper;
    std::atomic<bool> cancel{true};
    const auto start = std::chrono::steady_clock::now();
    // With the flag already set, the call has to return at once instead of starting the 5 s wait.
    sleeper.sleep_until_cancelled(5s, cancel);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    cancel = false;
    // The flag is cleared before this thread starts, as a later reset could wipe out its signal.
    // The thread is declared after the flag, so it is joined before the flag is destroyed.
    std::jthread setter([&] {
        std::this_thread::sleep_for(250ms);
        cancel = true;
    });
    const auto waited_from = std::chrono::steady_clock::now();
    sleeper.sleep_until_cancelled(5s, cancel);
    const auto waited = std::chrono::steady_clock::now() - waited_from;
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 3s);  // well before the 5 s end
}

}  // namespace
}  // namespace kavelon_auth
