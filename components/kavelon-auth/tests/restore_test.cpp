/*
 * Runs login::restore_token against an OAuth fake on loopback, a token store in memory and a clock
 * that the test controls. A restore loads the stored token, returns it as it is while it has more
 * than sixty seconds left or no expiry, and otherwise refreshes it over HTTP and saves the result.
 * The tests compare the returned value, the record left behind and the requests sent. Some change
 * the record during a refresh or run two restores at once. The last test starts the background
 * workers and reads the failures they report.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "kavelon_auth/login.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_auth/workers.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_auth_testing/oauth_fake.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_auth_testing/session_events.hpp"
#include "kavelon_http_testing/loopback_server.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_auth {
namespace {

using kavelon_auth_testing::FakeAnswer;
using kavelon_auth_testing::FakeClock;
using kavelon_auth_testing::FormPairs;
using kavelon_auth_testing::MemorySecretBackend;
using kavelon_auth_testing::OAuthFake;
using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;

constexpr std::int64_t NOW = 1'700'000'000;

// A failure of the token store, told with the operation it stopped.
void expect_storage_failure(const std::expected<std::optional<OAuthToken>, LoginError>& got, std::string_view text) {
    // The helper has to stop here when there is a value, because error() may be read only on a
    // failure.
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(std::holds_alternative<LoginError::Storage>(got.error().value));
    EXPECT_EQ(got.error().display_text(), text);
}

// Members are built in the order they are declared, so credentials must stay above provider,
// provider above fake, and backend above store. Store and clock live for the whole test, so a
// second restore() continues from what the first one left.
struct Restore : ::testing::Test {
    ClientCredentials credentials{"test-client", std::nullopt};
    kavelon_auth_testing::OAuthServer provider{credentials};
    OAuthFake& fake = provider.fake;
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    KeyringTokenStore store{backend};
    // The clock moves on one second with each reading, which lets a test tell which reading a
    // result was counted from.
    FakeClock clock{NOW, 1};

    std::shared_ptr<const kavelon_http::HttpTransport> transport() { return provider.transport(); }

    std::expected<std::optional<OAuthToken>, LoginError> restore() {
        // The client is new for each call, and credentials are read at that moment, so a test can
        // change them before restoring.
        return login::restore_token(YandexOAuth(transport()), store, clock, credentials);
    }

    void store_token(const OAuthToken& token) { ASSERT_TRUE(store.save(token)); }
    std::optional<OAuthToken> stored() { return store.load().value(); }

    // Trouble noted by the fake fails the test even when the checks in its body passed.
    void TearDown() override { EXPECT_EQ(fake.problems(), std::vector<std::string>()); }
};

// Zero or negative seconds make a token that has already expired at NOW; passing nullopt as
// refresh makes one that cannot be renewed.
const OAuthToken expiring_in(std::int64_t seconds, std::optional<std::string> refresh = "refresh-0") {
    return OAuthToken{"access-0", std::move(refresh), Timestamp{NOW + seconds}, "cloud_api:disk.read"};
}

TEST_F(Restore, NothingStoredSendsNothing) {
    EXPECT_EQ(restore().value(), std::nullopt);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Restore, ValidTokenIsUsedWithoutARequest) {
    // 61 seconds is the shortest whole-second lifetime that is still used as it is; the next test
    // takes 60, which is refreshed. A token with no expiry counts as valid.
    for (const OAuthToken& token : {expiring_in(61), OAuthToken{"a", std::nullopt, std::nullopt, std::nullopt}}) {
        store_token(token);
        EXPECT_EQ(restore().value(), std::optional(token));
        EXPECT_EQ(stored(), std::optional(token));
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Restore, TokenSixtySecondsFromExpiryIsRefreshedFromTheSecondReading) {
    fake.accept_refresh("refresh-0");
    store_token(expiring_in(60));
    const auto got = restore();
    ASSERT_TRUE(got) << got.error();
    // The first reading decided; the lifetime counts from the second.
    const OAuthToken expected{"access-1", "refresh-1", Timestamp{NOW + 1 + 3600}, std::nullopt};
    // The clock gives NOW and then NOW + 1, so a lifetime of 3600 ends at NOW + 3601. The scope is
    // empty because the answer replaces the old record, which had one.
    EXPECT_EQ(got.value(), std::optional(expected));
    EXPECT_EQ(stored(), std::optional(expected));
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].path, "/token");
    EXPECT_EQ(fake.requests()[0].pairs,
              (FormPairs{{"grant_type", "refresh_token"}, {"refresh_token", "refresh-0"}, {"client_id", "test-client"}}));
    // The fake keeps decoded pairs, while the server's log keeps the raw request, so the body and
    // headers can be checked as they were sent.
    const auto logged = provider.server.requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "POST");
    EXPECT_EQ(logged[0].target, "/oauth/token");
    EXPECT_EQ(logged[0].body, "grant_type=refresh_token&refresh_token=refresh-0&client_id=test-client");
    EXPECT_EQ(logged[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logged[0].header("accept"), "application/json");
}

TEST_F(Restore, SecretGoesLastInTheRefresh) {
    credentials = credentials.with_optional_secret(std::string("s3cret"));
    // The provider was built from the credentials before they had a secret, so it has to be told
    // of the new ones.
    fake.set_registration(credentials);
    fake.accept_refresh("refresh-0");
    store_token(expiring_in(-10));
    ASSERT_TRUE(restore().value());
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].pairs.back(), (std::pair<std::string, std::string>{"client_secret", "s3cret"}));
}

TEST_F(Restore, TokenThatCannotBeRefreshedIsRemoved) {
    struct Case {
        const char* name;
        OAuthToken token;
        std::optional<FakeAnswer> answer;
        std::size_t requests;
    };
    // These are the cases where the stored token is of no more use: nothing to refresh it with, or
    // a provider that refuses the grant or the client. They give no token rather than an error,
    // and the first needs no request.
    const Case cases[] = {
        {"expired_without_refresh_token", expiring_in(-1, std::nullopt), std::nullopt, 0},
        {"invalid_grant", expiring_in(5), FakeAnswer{400, R"({"error":"invalid_grant"})"}, 1},
        {"invalid_client", expiring_in(5), FakeAnswer{401, R"({"error":"invalid_client","error_description":"x"})"}, 1},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        // The device id shares the backend with the token and must outlive its removal.
        backend->put("device-id", "id");
        fake.force_refresh_answer(c.answer);
        store_token(c.token);
        EXPECT_EQ(restore().value(), std::nullopt) << c.name;
        EXPECT_EQ(backend->entry("yandex-disk"), std::nullopt) << c.name;
        EXPECT_EQ(backend->entry("device-id"), "id") << c.name;
        // The fake's request log runs on through the loop, so the expected count is a running
        // total: 0, 1, 2.
        sent += c.requests;
        EXPECT_EQ(fake.requests().size(), sent) << c.name;
    }
}

TEST_F(Restore, OtherFailuresAreHandedBackAndTheTokenStays) {
    struct Case {
        const char* name;
        std::optional<FakeAnswer> answer;  // none: nothing listens
        std::string text;
    };
    // None of these answers shows that the refresh token is dead, so removing it would force a
    // needless sign-in. A 200 with an empty access_token counts as malformed, and the refresh
    // token that came with it is not saved.
    const Case cases[] = {
        {"closed_port", std::nullopt, "сеть недоступна: не удалось отправить запрос"},
        {"html_500", FakeAnswer{500, "<html><body>Internal Server Error</body></html>"},
         "некорректный ответ OAuth: expected value at line 1 column 1 (HTTP 500)"},
        {"access_denied", FakeAnswer{403, R"({"error":"access_denied"})"}, "доступ отклонён пользователем"},
        {"invalid_request", FakeAnswer{400, R"({"error":"invalid_request","error_description":"bad"})"},
         "неверный запрос OAuth: bad"},
        {"empty_access_token", FakeAnswer{200, R"({"access_token":"","refresh_token":"r"})"},
         "некорректный ответ OAuth: нет access_token"},
    };
    const OAuthToken token = expiring_in(30);
    std::uint16_t closed_port = 0;
    {
        // The server is destroyed at the end of this block, which leaves a port number where
        // nothing listens.
        const kavelon_http_testing::LoopbackServer gone;
        closed_port = gone.port();
    }
    for (const auto& c : cases) {
        fake.force_refresh_answer(c.answer);
        // Saved again for each case, so that every case starts from the same record.
        store_token(token);
        const auto got =
            c.answer ? restore()
                     : login::restore_token(
                           YandexOAuth(std::make_shared<kavelon_http_testing::RoutingTransport>(closed_port)), store,
                           clock, credentials);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().display_text(), c.text) << c.name;
        EXPECT_TRUE(std::holds_alternative<AuthError>(got.error().value)) << c.name;
        EXPECT_EQ(stored(), std::optional(token)) << c.name;
    }
}

TEST_F(Restore, StoreFailuresNameTheOperation) {
    // Reading, saving and removing are made to fail in turn. Each fault is lifted before the next
    // step, since the helpers use the same backend.
    backend->fail_get("Platform failure: bus gone");
    expect_storage_failure(restore(), "не удалось прочитать токен: сбой хранилища паролей");
    backend->fail_get(std::nullopt);

    backend->put("yandex-disk", "not json");
    // A record that does not parse is a read failure, not a missing token, and it stays in place.
    EXPECT_TRUE(restore().error().display_text().starts_with("не удалось прочитать токен: "));
    EXPECT_EQ(backend->entry("yandex-disk"), "not json");

    fake.accept_refresh("refresh-0");
    store_token(expiring_in(0));
    // The refresh itself succeeds here and saving its result fails, so the old record is still
    // there afterwards.
    backend->fail_set("Couldn't access platform storage: locked");
    expect_storage_failure(restore(), "не удалось сохранить токен: нет доступа к хранилищу паролей");
    EXPECT_EQ(stored(), std::optional(expiring_in(0)));
    backend->fail_set(std::nullopt);

    // Expired and without a refresh token, this one goes straight to removal, which is the
    // operation that fails next.
    store_token(expiring_in(0, std::nullopt));
    backend->fail_remove("Platform failure: no");
    expect_storage_failure(restore(), "не удалось удалить токен: сбой хранилища паролей");
    EXPECT_EQ(stored(), std::optional(expiring_in(0, std::nullopt)));
}

TEST_F(Restore, AnswerWithoutRefreshTokenKeepsTheStoredOne) {
    fake.accept_refresh("refresh-0");
    fake.omit_refresh_token_in_answers(true);
    store_token(expiring_in(10));
    const auto got = restore().value();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->access_token, "access-1");
    // The answer had no refresh token, so the old one is carried into the new record; without it
    // the next expiry would end the sign-in.
    EXPECT_EQ(got->refresh_token, "refresh-0");
    EXPECT_EQ(stored(), got);

    // At the next expiry it is refreshed again rather than removed.
    clock.set(got->expires_at->seconds);
    const auto again = restore().value();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->access_token, "access-2");
}

// Holds both restores after their first load until each has made it, so
// both start from the same record.
class MeetingStore final : public kavelon_domain::TokenStore {
public:
    // The wrapped store is borrowed and must outlive this one.
    explicit MeetingStore(kavelon_domain::TokenStore& inner) : inner_(inner) {}
    std::expected<std::optional<OAuthToken>, kavelon_domain::TokenStoreError> load() override {
        auto got = inner_.load();
        // Loading comes before the wait, so neither restore can save before both have read.
        // exchange lets just the first load wait; a later load would otherwise stand at the
        // barrier with nobody left to meet.
        if (first_.exchange(false)) meet_.arrive_and_wait();
        return got;
    }
    std::expected<void, kavelon_domain::TokenStoreError> save(const OAuthToken& t) override { return inner_.save(t); }
    std::expected<void, kavelon_domain::TokenStoreError> clear() override { return inner_.clear(); }

    // Static, so that both stores meet at the same barrier. It opens for two arrivals, so a single
    // restore through this class would wait for ever.
    static inline std::barrier<> meet_{2};

private:
    kavelon_domain::TokenStore& inner_;
    std::atomic<bool> first_{true};
};

TEST_F(Restore, TwoRestoresAgainstARotatingProviderLeaveAValidRecord) {
    fake.accept_refresh("refresh-0");
    // With rotation a refresh token is spent once it is used, so a second refresh with refresh-0
    // would fail.
    fake.set_rotating(true);
    store_token(expiring_in(10));
    std::expected<std::optional<OAuthToken>, LoginError> results[2];
    {
        // The threads are declared after the stores, so they are joined before the stores go, and
        // both results are complete when the block ends.
        MeetingStore a(store), b(store);
        std::jthread first([&] { results[0] = login::restore_token(YandexOAuth(transport()), a, clock, credentials); });
        std::jthread second([&] { results[1] = login::restore_token(YandexOAuth(transport()), b, clock, credentials); });
    }
    // One refreshed; the other waited and took the record it left.
    const auto kept = stored();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->access_token, "access-1");
    EXPECT_EQ(kept->refresh_token, "refresh-1");
    for (const auto& r : results) EXPECT_EQ(r.value(), kept);
    // A single request shows that the second restore took the saved record instead of sending the
    // old refresh token, although it had loaded that token too.
    EXPECT_EQ(fake.requests().size(), 1u);

    // The kept refresh token still works.
    clock.set(kept->expires_at->seconds);
    EXPECT_EQ(restore().value()->refresh_token, "refresh-2");
}

TEST_F(Restore, RefreshFinishingAfterSignOutWritesNothing) {
    fake.accept_refresh("refresh-0");
    store_token(expiring_in(10));
    // The hook runs while the refresh is under way, after the token was loaded and before its
    // answer can be saved. It stands for a sign-out at that moment, and saving the answer would
    // undo it.
    fake.on_request([&](const auto&) { backend->erase("yandex-disk"); });
    EXPECT_EQ(restore().value(), std::nullopt);
    EXPECT_EQ(backend->entry("yandex-disk"), std::nullopt);

    // A refused refresh that finishes after another caller's save leaves
    // that save in place.
    const OAuthToken other{"other", "refresh-x", Timestamp{NOW + 9999}, std::nullopt};
    // The fake was not told of refresh-unknown, so it refuses it. A refusal normally removes the
    // record, but here the record is no longer the one that was refused.
    store_token(expiring_in(10, "refresh-unknown"));
    fake.on_request([&](const auto&) { backend->put("yandex-disk", other.to_json()); });
    EXPECT_EQ(restore().value(), std::optional(other));
    EXPECT_EQ(stored(), std::optional(other));
}

}  // namespace
}  // namespace kavelon_auth

namespace kavelon_auth {
namespace {

// The workers tell their failures in the language of the thread that
// started them (the window's), not in their own thread's.
TEST(SignInWorkers, FailuresComeInTheLanguageOfTheStartingThread) {
    auto backend = std::make_shared<MemorySecretBackend>();
    // The fault takes precedence over the record put in below, so the restore fails on reading
    // even though a token is there.
    backend->fail_get(std::string(NO_DEFAULT_STORE_TEXT));
    backend->put("yandex-disk", "{\"access_token\":\"a\"}");
    backend->fail_remove(std::string(NO_DEFAULT_STORE_TEXT));
    // Collects events until the worker closes the session and describes the last one. Empty just
    // means that nothing has come yet, so it waits 5 ms and asks again; the 30-second limit keeps
    // a stuck worker from hanging the test.
    const auto last_event = [](kavelon_domain::AuthSession session) {
        std::vector<kavelon_domain::AuthEvent> events;
        kavelon_domain::AuthEvent event;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = session.try_next(event);
            if (got == kavelon_domain::RecvStatus::Closed) break;
            if (got == kavelon_domain::RecvStatus::Item) events.push_back(event);
            if (got == kavelon_domain::RecvStatus::Empty) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return kavelon_auth_testing::describe(events).back();
    };
    // Must be set before the workers are spawned, since they take the language from the thread
    // that starts them.
    const i18n::ScopedLang english(i18n::Lang::En);
    EXPECT_EQ(last_event(login::spawn_restore(backend, {"client", std::nullopt}, login::WorkerSetup::production())),
              "Failed(could not read the sign-in token: the system keyring is not available)");
    EXPECT_EQ(last_event(login::spawn_logout(backend)),
              "Failed(could not remove the sign-in token: the system keyring is not available)");
}

}  // namespace
}  // namespace kavelon_auth
