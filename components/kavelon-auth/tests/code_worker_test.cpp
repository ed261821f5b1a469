/*
 * Drives the login in which the user copies a code from the provider's page into the program. Most
 * tests call the worker directly and steer it through hooks on the sleeper and the fake provider,
 * which act while run() is still busy. The AwaitingCode event carries the authorize address, and
 * the challenge in it is what the fake must be told before a code can be exchanged. The last test
 * starts the real worker thread and checks that dropping the session ends it.
 */
#include <gtest/gtest.h>

#include "kavelon_auth/pkce.hpp"
#include "worker_fixture.hpp"

namespace kavelon_auth {
namespace {

using namespace std::chrono_literals;
using kavelon_auth_testing::challenge_in;
using kavelon_domain::AuthEvent;
using Strings = std::vector<std::string>;

// The credentials have no client secret; the exchange is tied to this login by the verifier
// instead.
struct CodeWorker : WorkerFixture {
    CodeWorker() : WorkerFixture(ClientCredentials{"code-client", std::nullopt}) {}
    std::pair<kavelon_domain::ChannelSender<std::string>, kavelon_domain::ChannelReceiver<std::string>> codes =
        kavelon_domain::make_channel<std::string>();

    // Hands the code over at the given wait, and the challenge the worker
    // showed to the fake, as the user copying the provider's code would.
    void type_at_wait(std::size_t wait, std::string text) {
        // The hook outlives this call, so it keeps its own copies of the wait index and the text.
        // The challenge exists only once the worker has sent AwaitingCode, which is why it is read
        // inside the hook, and the fake learns it before the code is sent so that the exchange
        // finds it in place.
        sleeper.on_wait([this, wait, text](std::size_t index) {
            if (index == wait) {
                fake.expect_code("4242", challenge_in(std::get<AuthEvent::AwaitingCode>(events.at(0).value).url));
                (void)codes.first.send(text);
            }
        });
    }

    std::expected<kavelon_domain::OAuthToken, LoginError> run() {
        return login::run_code_login(YandexOAuth(provider.transport()), store, credentials, clock, sleeper, cancel,
                                     sink(), codes.second);
    }
};

TEST_F(CodeWorker, TrimmedCodeIsExchangedWithTheVerifierAndStored) {
    (void)codes.first.send("   ");  // a blank code changes nothing
    // Wait indexes start at 0, so the code arrives during the third wait, which matches the three
    // waits of 250 ms expected below.
    type_at_wait(2, "  4242 \n");
    const auto token = run();
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{"AwaitingCode", "Authorized"}));
    const std::string url = std::get<AuthEvent::AwaitingCode>(events[0].value).url;
    EXPECT_TRUE(url.starts_with("https://oauth.yandex.ru/authorize?response_type=code&client_id=code-client"));
    // A SHA-256 digest has 32 bytes, which unpadded base64url writes as 43 characters.
    EXPECT_EQ(challenge_in(url).size(), 43u);
    EXPECT_TRUE(url.ends_with("&code_challenge_method=S256"));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("code"), "4242");
    // The verifier first leaves the worker with the exchange. Its S256 hash has to equal the
    // challenge from the address, or the provider could not link the two.
    EXPECT_EQ(s256_challenge(requests[0].value("code_verifier")), challenge_in(url));
    EXPECT_EQ(store.load().value(), std::optional(*token));
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::milliseconds>(3, 250ms)));
}

TEST_F(CodeWorker, EveryRunHasItsOwnChallenge) {
    std::vector<std::string> challenges;
    for (int i = 0; i < 2; ++i) {
        // Each run needs an empty event list, because the challenge is read from the first event,
        // and a cleared flag, because the hook of the previous run left it set.
        events.clear();
        sleeper.on_wait([this](std::size_t) { cancel = true; });
        cancel = false;
        (void)run();
        challenges.push_back(challenge_in(std::get<AuthEvent::AwaitingCode>(events.at(0).value).url));
    }
    EXPECT_NE(challenges[0], challenges[1]);
}

TEST_F(CodeWorker, NoCodeWithinTheWaitLimitExpires) {
    // Time passes only through this hook and the fake waits: twelve steps of 100 bring the clock
    // to about 1200, where the limit has been reached, while eleven steps must not be enough.
    sleeper.on_wait([this](std::size_t) { clock.advance(100); });
    EXPECT_EQ(run().error(), LoginError::auth(AuthError::expired()));
    EXPECT_EQ(kavelon_auth_testing::describe(events).back(), "Failed(код подтверждения истёк, начните заново)");
    EXPECT_EQ(sleeper.waits().size(), 12u);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CodeWorker, CancelOrAClosedChannelEndsWithoutARequest) {
    sleeper.on_wait([this](std::size_t) { cancel = true; });
    EXPECT_EQ(run().error(), LoginError::cancelled());
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{"AwaitingCode", "Cancelled"}));

    events.clear();
    cancel = false;
    // Overwriting the test's sender closes the channel while the flag stays clear, so this half
    // shows that a closed channel alone counts as a cancel.
    sleeper.on_wait([this](std::size_t) { codes.first = kavelon_domain::ChannelSender<std::string>(nullptr); });
    EXPECT_EQ(run().error(), LoginError::cancelled());
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{"AwaitingCode", "Cancelled"}));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CodeWorker, CancelDuringTheExchangeDropsTheToken) {
    type_at_wait(0, "4242");
    // The flag is set while the exchange is under way, so the worker must look at it again after
    // the answer and before saving.
    fake.on_request([this](const auto&) { cancel = true; });
    EXPECT_EQ(run().error(), LoginError::cancelled());
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{"AwaitingCode", "Cancelled"}));
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST_F(CodeWorker, RefusedCodeFailsOnce) {
    sleeper.on_wait([this](std::size_t index) {
        if (index == 0) {
            // Both codes are queued, but the fake accepts only the second. The refusal of the
            // first ends the login, so one request is sent and the good code stays unused.
            fake.expect_code("right", challenge_in(std::get<AuthEvent::AwaitingCode>(events.at(0).value).url));
            (void)codes.first.send("wrong");
            (void)codes.first.send("right");
        }
    });
    EXPECT_EQ(run().error(), LoginError::auth(AuthError::expired()));
    EXPECT_EQ(kavelon_auth_testing::describe(events), (Strings{"AwaitingCode", "Failed(код подтверждения истёк, начните заново)"}));
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_FALSE(backend->entry("yandex-disk"));
}

TEST(CodeWorkerThread, DroppedSessionEndsTheWorker) {
    const ClientCredentials credentials{"code-client", std::nullopt};
    kavelon_auth_testing::OAuthServer provider(credentials);
    auto backend = std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    login::WorkerSetup setup = login::WorkerSetup::production();
    // The lambda refers to the local provider, which is declared before the session and has to
    // outlive the worker thread.
    setup.transport = [&provider]()
        -> std::expected<std::shared_ptr<const kavelon_http::HttpTransport>, kavelon_http::TransportError> {
        return provider.transport();
    };
    {
        // The inner block ends the session's life before the reference count is checked. Waiting
        // for the first event makes sure the worker is already running by then.
        auto session = login::spawn_code_login(backend, credentials, setup);
        AuthEvent first;
        while (session.try_next(first) != kavelon_domain::RecvStatus::Item) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(std::holds_alternative<AuthEvent::AwaitingCode>(first.value));
    }
    // The job holds the backend until its thread ends.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (backend.use_count() > 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // A count of 1 leaves only the test's own reference, so the worker has let go of the backend.
    EXPECT_EQ(backend.use_count(), 1);
    EXPECT_TRUE(provider.fake.requests().empty());
}

}  // namespace
}  // namespace kavelon_auth
