// The Disk source restores the token before every call, so one restore of a
// valid token is on the path of every Disk request: through memory, and
// through the real Secret Service (one lookup over the session bus). The
// real-store case needs a private keyring: bench/restore_token.sh.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kavelon_auth/login.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_auth_testing/private_keyring.hpp"
#include "kavelon_desktop/desktop_auth.hpp"

namespace {

using kavelon_auth::ClientCredentials;
using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;

constexpr std::int64_t NOW = 1'700'000'000;

double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

void restore_valid_token(benchmark::State& state, std::shared_ptr<kavelon_auth::SecretBackend> backend) {
    const ClientCredentials credentials{"bench-client", std::nullopt};
    kavelon_auth_testing::OAuthServer provider(credentials);
    const kavelon_auth::YandexOAuth oauth(provider.transport());
    kavelon_auth::KeyringTokenStore store(backend);
    const kavelon_auth_testing::FakeClock clock(NOW);
    const OAuthToken token{"AQAAAAAA-bench-access-token-0123456789", "1:bench-refresh-token-0123456789",
                           Timestamp{NOW + 3600}, "cloud_api:disk.read cloud_api:disk.write"};
    if (!store.save(token)) {
        state.SkipWithError("the store refused the token");
        return;
    }
    for (auto _ : state) {
        auto restored = kavelon_auth::login::restore_token(oauth, store, clock, credentials);
        if (!restored || !*restored) {
            state.SkipWithError("restore failed");
            break;
        }
        benchmark::DoNotOptimize(restored);
    }
    (void)store.clear();
    if (!provider.fake.requests().empty()) state.SkipWithError("a valid token was refreshed");
}

void BM_RestoreTokenMemoryStore(benchmark::State& state) {
    restore_valid_token(state, std::make_shared<kavelon_auth_testing::MemorySecretBackend>());
}
BENCHMARK(BM_RestoreTokenMemoryStore)->ComputeStatistics("min", fastest);

void BM_RestoreTokenSecretService(benchmark::State& state) {
    if (kavelon_auth_testing::private_keyring_mode() != "1") {
        state.SkipWithError("needs a private keyring: run bench/restore_token.sh");
        return;
    }
    restore_valid_token(state, std::make_shared<kavelon_auth::OsSecretBackend>("kavelon-bench"));
}
BENCHMARK(BM_RestoreTokenSecretService)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The sign-in backend is built before the first frame: one device-id read
// from the Secret Service (the id exists after the first start).
void BM_DesktopAuthNewSecretService(benchmark::State& state) {
    if (kavelon_auth_testing::private_keyring_mode() != "1") {
        state.SkipWithError("needs a private keyring: run bench/restore_token.sh");
        return;
    }
    const ClientCredentials credentials{"bench-client", std::nullopt};
    const auto secrets = [] { return kavelon_desktop::os_secret_backend(); };
    { const kavelon_desktop::DesktopAuth first(credentials, secrets); }
    for (auto _ : state) {
        const kavelon_desktop::DesktopAuth auth(credentials, secrets);
        benchmark::DoNotOptimize(auth.device_id().data());
    }
}
BENCHMARK(BM_DesktopAuthNewSecretService)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
