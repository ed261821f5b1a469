#include "kavelon_desktop/delivery/internet.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace kavelon_desktop::internet {
namespace {

// Sets variables for one test and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

const std::string kHttpsOnly = "токен передаётся только по https://; http:// допустим лишь для localhost";

TEST(EndpointProblem, Table) {
    struct Case {
        const char* address;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"  https://sig.example/api  ", std::nullopt},
        {"HTTPS://sig.example", std::nullopt},
        {"https://user@", std::nullopt},
        {"http://LOCALHOST:8080/x", std::nullopt},
        {"http://[::1]:8443", std::nullopt},
        {"http://me@localhost:80/path", std::nullopt},
        {"http://127.0.0.1", std::nullopt},
        {"https://", std::string("в адресе службы нет имени хоста")},
        {"sig.example", std::string("адрес службы должен начинаться с https://")},
        {"   ", std::string("укажите адрес службы, например https://kavelon.example")},
        {"http://192.168.1.5:8080", kHttpsOnly},
        {"http://localhost.evil.example", kHttpsOnly},
        {"http://127.0.0.1@evil.example", kHttpsOnly},
        {"ftp://sig.example", kHttpsOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(endpoint_problem(c.address), c.problem) << c.address;
}

TEST(SplitEnv, TrimsAndDropsEmptyPieces) {
    ScopedEnv env;
    env.set("KAVELON_TEST_LIST", ", a ,, b ,");
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", ""), (std::vector<std::string>{"a", "b"}));
    env.set("KAVELON_TEST_LIST", " , ");
    EXPECT_TRUE(split_env("KAVELON_TEST_LIST", "").empty());
    env.set("KAVELON_TEST_LIST", nullptr);
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", "x,y"), (std::vector<std::string>{"x", "y"}));
    env.set("KAVELON_TEST_LIST", "\xff\xfe");
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", "z"), std::vector<std::string>{"z"});
}

TEST(RelayFromEnv, NeedsAllThreeParts) {
    ScopedEnv env;
    env.set("KAVELON_TURN_URLS", "turn:relay.example:3478, turn:relay.example:3478?transport=tcp");
    env.set("KAVELON_TURN_USER", "u");
    env.set("KAVELON_TURN_CREDENTIAL", "   ");
    const auto relay = relay_from_env();
    ASSERT_TRUE(relay);  // a credential of spaces counts as present
    EXPECT_EQ(relay->urls(), std::vector<std::string>{"turn:relay.example:3478"});
    EXPECT_EQ(relay->credential(), "   ");
    env.set("KAVELON_TURN_USER", "  ");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_USER", nullptr);
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_USER", "u");
    env.set("KAVELON_TURN_CREDENTIAL", "");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_CREDENTIAL", "p");
    env.set("KAVELON_TURN_URLS", "turns:relay.example:5349");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_URLS", " , ");
    EXPECT_FALSE(relay_from_env());
}

TEST(TransportConfigFor, StunSources) {
    const std::string pub(PUBLIC_STUN_URL);
    auto urls = [](const kavelon_delivery::TransportConfig& c) {
        EXPECT_EQ(c.ice_servers.size(), 1u);
        EXPECT_TRUE(c.ice_servers[0].username.empty() && c.ice_servers[0].credential.empty());
        return c.ice_servers[0].urls;
    };
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://sig.example:8443/api", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://[2001:db8::1]:8443/", {})), std::vector<std::string>{pub});
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://-bad.example", {})), std::vector<std::string>{pub});
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://user:pw@sig.example", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));

    const auto ice = kavelon_delivery::IceConfig::from_json(
        R"({"ice_servers":[{"urls":["stun:a.example:1"]},{"urls":["turn:t.example"],"username":"u","credential":"c"}]})");
    ASSERT_TRUE(ice);
    EXPECT_EQ(urls(transport_config(true, &*ice, "https://sig.example", {})), std::vector<std::string>{"stun:a.example:1"});
    const auto turn_only = kavelon_delivery::IceConfig::from_json(
        R"({"ice_servers":[{"urls":["turn:t.example"],"username":"u","credential":"c"}]})");
    EXPECT_EQ(urls(transport_config(true, &*turn_only, "https://sig.example", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));
    const auto overridden = transport_config(true, &*ice, "https://sig.example", {"stun:override:9", "odd"});
    EXPECT_EQ(urls(overridden), (std::vector<std::string>{"stun:override:9", "odd"}));
    EXPECT_TRUE(overridden.allow_relay);
    EXPECT_EQ(overridden.label, "kavelon");
}

}  // namespace
}  // namespace kavelon_desktop::internet
