#include <gtest/gtest.h>

#include "kavelon_auth/store.hpp"
#include "kavelon_auth_testing/private_keyring.hpp"

namespace kavelon_auth {
namespace {

using kavelon_auth_testing::private_keyring_mode;
using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;

// The cases named Inside* run only when the case above them starts this
// program again inside its session.
TEST(OsSecretBackend, RealStoreKeepsTheTokenUntilCleared) {
    EXPECT_EQ(kavelon_auth_testing::run_in_private_keyring(
                  kavelon_auth_testing::self_with_filter("OsSecretBackend.InsidePrivateKeyring")),
              0);
}

TEST(OsSecretBackend, InsidePrivateKeyring) {
    if (private_keyring_mode() != "1") GTEST_SKIP() << "runs inside the private keyring session";
    auto backend = std::make_shared<OsSecretBackend>("kavelon");
    KeyringTokenStore store(backend);
    const OAuthToken token{"acc", "ref", Timestamp{1700000000}, "cloud_api:disk.read cloud_api:disk.write"};
    ASSERT_TRUE(backend->set("device-id", "id-1"));
    ASSERT_TRUE(store.save(token)) << store.save(token).error().display_text();
    EXPECT_EQ(store.load().value(), std::optional(token));
    // A second save replaces the item rather than adding one.
    const OAuthToken newer{"acc2", {}, {}, {}};
    ASSERT_TRUE(store.save(newer));
    EXPECT_EQ(store.load().value(), std::optional(newer));
    EXPECT_EQ(backend->get("yandex-disk").value(),
              std::optional<std::string>(R"({"access_token":"acc2","refresh_token":null,"expires_at":null,"scope":null})"));
    ASSERT_TRUE(store.clear());
    EXPECT_EQ(store.load().value(), std::optional<OAuthToken>());
    EXPECT_TRUE(store.clear());
    EXPECT_EQ(backend->get("device-id").value(), std::optional<std::string>("id-1"));
    // A secret that is not text is a fault, not a token or nothing.
    ASSERT_TRUE(backend->set("raw", "\xff\xfe"));
    EXPECT_EQ(backend->get("raw"), std::unexpected(std::string(NOT_UTF8_TEXT)));
    ASSERT_TRUE(backend->remove("raw"));
    // Another service does not see this one's entries.
    EXPECT_EQ(OsSecretBackend("other").get("device-id").value(), std::optional<std::string>());
}

TEST(OsSecretBackend, WithoutASessionBusEveryOperationFailsAlike) {
    EXPECT_EQ(kavelon_auth_testing::run_without_session_bus(
                  kavelon_auth_testing::self_with_filter("OsSecretBackend.InsideNoBus")),
              0);
}

TEST(OsSecretBackend, InsideNoBus) {
    if (private_keyring_mode() != "no-bus") GTEST_SKIP() << "runs in a process without a session bus";
    OsSecretBackend backend("kavelon");
    const std::string text(NO_DEFAULT_STORE_TEXT);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(backend.get("yandex-disk"), std::unexpected(text));
        EXPECT_EQ(backend.set("yandex-disk", "x"), std::unexpected(text));
        EXPECT_EQ(backend.remove("yandex-disk"), std::unexpected(text));
    }
}

}  // namespace
}  // namespace kavelon_auth
