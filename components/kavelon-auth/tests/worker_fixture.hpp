#pragma once
// What a sign-in job runs against in its tests: the OAuth fake on loopback,
// a store in memory, a fake clock moved on by a recording sleeper, the
// cancel flag and the events the job sent.

#include <gtest/gtest.h>

#include "kavelon_auth/workers.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_auth_testing/recording_sleeper.hpp"
#include "kavelon_auth_testing/session_events.hpp"

namespace kavelon_auth {

struct WorkerFixture : ::testing::Test {
    explicit WorkerFixture(ClientCredentials registration)
        : credentials(std::move(registration)), provider(credentials) {}

    static constexpr std::int64_t NOW = 1'700'000'000;

    ClientCredentials credentials;
    kavelon_auth_testing::OAuthServer provider;
    kavelon_auth_testing::OAuthFake& fake = provider.fake;
    std::shared_ptr<kavelon_auth_testing::MemorySecretBackend> backend =
        std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    KeyringTokenStore store{backend};
    kavelon_auth_testing::FakeClock clock{NOW};
    kavelon_auth_testing::RecordingSleeper sleeper{&clock};
    std::atomic<bool> cancel{false};
    std::vector<kavelon_domain::AuthEvent> events;

    login::EventSink sink() {
        return [this](kavelon_domain::AuthEvent e) { events.push_back(std::move(e)); };
    }
    void TearDown() override { EXPECT_EQ(fake.problems(), std::vector<std::string>()); }
};

}  // namespace kavelon_auth
