/*
 * Runs DesktopAuth against a fake OAuth server, a secret store in memory and a clock fixed at NOW,
 * then checks what a session reports, what stays stored and what was sent. The fixture owns all of
 * these, and each make() builds a fresh DesktopAuth over the same store, much like a restart of
 * the program. Login, restore and logout each return a session, whose events are drained to the
 * end and compared as text. The token lives under "yandex-disk" and the installation's id under
 * "device-id", and the tests check that work on the first leaves the second alone.
 */
#include <gtest/gtest.h>


#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_auth_testing/recording_sleeper.hpp"
#include "kavelon_auth_testing/session_events.hpp"
#include "kavelon_desktop/desktop_auth.hpp"

namespace {

using namespace std::chrono_literals;
using kavelon_auth::ClientCredentials;
using kavelon_auth_testing::describe;
using kavelon_auth_testing::drain_session;
using kavelon_auth_testing::FakeAnswer;
using kavelon_auth_testing::MemorySecretBackend;
using kavelon_desktop::DesktopAuth;
using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;
using Strings = std::vector<std::string>;

// Token expiry times are written relative to this start of the fake clock, so whether a token is
// due for refresh does not depend on the day the test runs.
constexpr std::int64_t NOW = 1'700'000'000;
// 8-4-4-4-12 lower-case hex digits, version 4, variant bits 10.
bool is_uuid_v4(const std::string& text) {
    // The length comes first: the return below reads positions 14 and 19 without a check of its
    // own.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // One comparison refuses both a dash out of place and another character where a dash
        // belongs.
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Variant bits 10 leave 1000 to 1011 for this digit, which is 8, 9, a or b.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// Members are initialised in the order written, and the provider is built from the credentials, so
// the credentials must stay first.
struct Desktop : ::testing::Test {
    ClientCredentials credentials{"desk-client", std::nullopt};
    std::unique_ptr<kavelon_auth_testing::OAuthServer> provider =
        std::make_unique<kavelon_auth_testing::OAuthServer>(credentials);
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    std::shared_ptr<kavelon_auth_testing::FakeClock> clock = std::make_shared<kavelon_auth_testing::FakeClock>(NOW);

    kavelon_auth::login::WorkerSetup setup() {
        // The transport is looked up through the fixture when it is asked for, not when the setup
        // is made, so the fixture must outlive any worker that may still ask.
        return {[this]() -> std::expected<std::shared_ptr<const kavelon_http::HttpTransport>, kavelon_http::TransportError> {
                    return provider->transport();
                },
                clock, std::make_shared<kavelon_auth_testing::RecordingSleeper>(clock.get())};
    }
    DesktopAuth make() {
        return DesktopAuth(credentials, [this] { return std::shared_ptr<kavelon_auth::SecretBackend>(backend); },
                           setup());
    }
    // Call this before make(), which hands over the credentials as they are at that moment. The
    // server is rebuilt because it too is constructed from them.
    void use_registration(ClientCredentials c) {
        credentials = std::move(c);
        provider = std::make_unique<kavelon_auth_testing::OAuthServer>(credentials);
    }
    void store(const OAuthToken& token) { backend->put("yandex-disk", token.to_json()); }
    // A problem noted by the fake server fails the test even when the events came out as expected.
    void TearDown() override { EXPECT_EQ(provider->fake.problems(), Strings()); }
};

TEST_F(Desktop, DeviceIdIsKeptOrMadeOnce) {
    // The trailing space shows that a stored id comes back exactly as it is, neither trimmed nor
    // written again.
    backend->put("device-id", "abc ");
    EXPECT_EQ(make().device_id(), "abc ");
    EXPECT_EQ(backend->sets(), 0);

    // An empty entry counts as no id: a new one is made and saved, and the next instance reads
    // that same one.
    backend->put("device-id", "");
    const std::string made = make().device_id();
    EXPECT_TRUE(is_uuid_v4(made)) << made;
    EXPECT_EQ(backend->entry("device-id"), made);
    EXPECT_EQ(make().device_id(), made);

    // With the store failing both ways an id is still handed out, but nothing can keep it, so two
    // instances get different ones.
    backend->fail_get("Platform failure: gone");
    backend->fail_set("Platform failure: gone");
    const std::string first = make().device_id();
    const std::string second = make().device_id();
    EXPECT_TRUE(is_uuid_v4(first));
    EXPECT_NE(first, second);
}

TEST_F(Desktop, WithoutASecretTheCodeFlowRunsAndSendsNoDeviceRequest) {
    // A secret of blanks counts as none, just like an empty one.
    for (const char* secret : {"", "   "}) {
        use_registration(ClientCredentials{"desk-client", std::nullopt}.with_optional_secret(std::string(secret)));
        auto session = make().start_login();
        EXPECT_TRUE(session.has_code_channel());
        // Nobody enters a code here, so the cancel is what brings the session to its end and lets
        // the drain finish.
        session.cancel();
        EXPECT_EQ(describe(drain_session(session)), (Strings{"AwaitingCode", "Cancelled"}));
        EXPECT_TRUE(provider->fake.requests().empty());
    }
}

TEST_F(Desktop, WithASecretTheDeviceRequestCarriesTheInstallation) {
    use_registration(ClientCredentials{"desk-client", std::string("s")});
    backend->put("device-id", "dev-7");
    // The refusal ends the login at its first request, which leaves exactly one to compare below.
    provider->fake.answer_device_code({403, R"({"error":"access_denied"})"});
    auto session = make().start_login();
    EXPECT_EQ(describe(drain_session(session)), (Strings{"Failed(доступ отклонён пользователем)"}));
    const auto requests = provider->fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].pairs, (kavelon_auth_testing::FormPairs{{"client_id", "desk-client"},
                                                                  {"device_id", "dev-7"},
                                                                  {"device_name", "Kavelon desktop"},
                                                                  {"scope", "cloud_api:disk.read cloud_api:disk.write"}}));
}

TEST_F(Desktop, RestoreSendsOneEventPerOutcome) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<FakeAnswer> refresh;
        std::string event;
        bool entry_left;
    };
    // Ten seconds of life left is little enough for restore to try a refresh; the 3600 seconds of
    // the "valid" row are not.
    const OAuthToken expiring{"a", "refresh-0", Timestamp{NOW + 10}, std::nullopt};
    // A refused grant removes the saved token, since it can't be used again. A damaged entry or a
    // busy server leaves it in place, so a passing failure does not sign the user out.
    const Case cases[] = {
        {"nothing_saved", std::nullopt, std::nullopt, "SignedOut", false},
        {"valid", OAuthToken{"a", {}, Timestamp{NOW + 3600}, {}}.to_json(), std::nullopt, "Authorized", true},
        {"invalid_grant", expiring.to_json(), FakeAnswer{400, R"({"error":"invalid_grant"})"}, "SignedOut", false},
        {"damaged", std::string("{oops"), std::nullopt,
         "Failed(не удалось прочитать токен: сохранённая запись повреждена)", true},
        {"network_refused", expiring.to_json(), FakeAnswer{503, "<html>busy</html>"},
         "Failed(некорректный ответ OAuth: expected value at line 1 column 1 (HTTP 503))", true},
    };
    DesktopAuth auth = make();
    backend->put("device-id", "id");
    for (const auto& c : cases) {
        // Some rows leave their entry behind; erasing it makes each row start from its own stored
        // value alone.
        backend->erase("yandex-disk");
        if (c.stored) backend->put("yandex-disk", *c.stored);
        provider->fake.force_refresh_answer(c.refresh);
        auto session = auth.restore();
        session.cancel();  // a restore does not listen
        EXPECT_EQ(describe(drain_session(session)), Strings{c.event}) << c.name;
        EXPECT_EQ(backend->entry("yandex-disk").has_value(), c.entry_left) << c.name;
    }
    EXPECT_EQ(backend->entry("device-id"), "id");
}

TEST_F(Desktop, DroppedRestoreStillSavesTheRefreshedToken) {
    provider->fake.accept_refresh("refresh-0");
    // The token is close enough to its expiry for restore to ask the server for a new one.
    store(OAuthToken{"a", "refresh-0", Timestamp{NOW + 10}, std::nullopt});
    DesktopAuth auth = make();
    { auto dropped = auth.restore(); }
    // The request in the log proves that the worker got as far as the refresh after its session
    // was gone.
    ASSERT_TRUE(provider->server.wait_until([](const auto& log) { return !log.empty(); }));
    // The worker holds its own pointer to the backend, so a count down to two is taken as the sign
    // that it has finished saving. The limit is in real time, as the fake clock would not end the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (backend.use_count() > 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    const auto saved = OAuthToken::from_json(backend->entry("yandex-disk").value_or(""));
    ASSERT_TRUE(saved);
    // The stored token was "a", so this value can only have come from the refresh.
    EXPECT_EQ(saved->access_token, "access-1");
}

TEST_F(Desktop, SignOutRemovesTheTokenOnlyAndReportsAFailingDelete) {
    backend->put("device-id", "id");
    DesktopAuth auth = make();
    // Signing out with nothing stored is a success, not an error.
    auto nothing = auth.start_logout();
    EXPECT_FALSE(nothing.has_code_channel());
    EXPECT_EQ(describe(drain_session(nothing)), Strings{"SignedOut"});

    store(OAuthToken{"a", {}, {}, {}});
    // The store's own wording is replaced by a message for the user, and the token stays because
    // it was not deleted.
    backend->fail_remove("Couldn't access platform storage: locked");
    auto refused = auth.start_logout();
    EXPECT_EQ(describe(drain_session(refused)),
              Strings{"Failed(не удалось удалить токен: нет доступа к хранилищу паролей)"});
    EXPECT_TRUE(backend->entry("yandex-disk"));

    // The same DesktopAuth can try again once the store works; the earlier failure is not
    // remembered.
    backend->fail_remove(std::nullopt);
    auto done = auth.start_logout();
    EXPECT_EQ(describe(drain_session(done)), Strings{"SignedOut"});
    EXPECT_FALSE(backend->entry("yandex-disk"));
    EXPECT_EQ(backend->entry("device-id"), "id");
}

}  // namespace
