/*
 * Checks how internet delivery is set up from addresses and environment variables, and what it
 * tells the user when something fails. The first half covers address rules, list and relay
 * variables, and the choice of STUN servers, with ScopedEnv undoing changes to the process
 * environment. The second half passes errors, driver states and diagnoses through the text
 * functions, and expect_said compares each result in Russian and in English. LimitPeer stands in
 * for a live connection where a function asks a peer for its limit, link or channel state, so no
 * network is needed.
 */
#include "kavelon_desktop/delivery/internet.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kavelon_i18n/i18n.hpp"

#include <cstdlib>
#include <map>

namespace kavelon_desktop::internet {
namespace {

// Sets variables for one test and puts the old values back.
class ScopedEnv {
public:
    // A null value unsets the variable.
    void set(const char* name, const char* value) {
        // Only the first call for a name saves it. A later one would record a value set by the
        // test itself, and the destructor would restore that.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // Copied into a string because setenv and unsetenv may invalidate the pointer from
            // getenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    // Runs also when a failed ASSERT returns early, so later tests in the process see the old
    // environment.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
        }
    }

private:
    // An empty optional means the variable was not set before, and it is unset again rather than
    // set to "".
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
    // Splits into "", "a", "", "b" and "" after trimming, of which two remain.
    env.set("KAVELON_TEST_LIST", ", a ,, b ,");
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", ""), (std::vector<std::string>{"a", "b"}));
    env.set("KAVELON_TEST_LIST", " , ");
    EXPECT_TRUE(split_env("KAVELON_TEST_LIST", "").empty());
    // With the variable unset the second argument is used, and it is split by the same rules.
    env.set("KAVELON_TEST_LIST", nullptr);
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", "x,y"), (std::vector<std::string>{"x", "y"}));
    // These bytes never occur in UTF-8. Such a value is treated as if the variable were not set,
    // so the fallback applies.
    env.set("KAVELON_TEST_LIST", "\xff\xfe");
    EXPECT_EQ(split_env("KAVELON_TEST_LIST", "z"), std::vector<std::string>{"z"});
}

// Each step spoils one part and leaves the other two usable, so an empty result has one cause.
// Values must be put back before the next part is spoiled.
TEST(RelayFromEnv, NeedsAllThreeParts) {
    ScopedEnv env;
    env.set("KAVELON_TURN_URLS", "turn:relay.example:3478, turn:relay.example:3478?transport=tcp");
    env.set("KAVELON_TURN_USER", "u");
    env.set("KAVELON_TURN_CREDENTIAL", "   ");
    const auto relay = relay_from_env();
    ASSERT_TRUE(relay);  // a credential of spaces counts as present
    // Of the two URLs only the plain one stays; the one asking for TCP is left out.
    EXPECT_EQ(relay->urls(), std::vector<std::string>{"turn:relay.example:3478"});
    EXPECT_EQ(relay->credential(), "   ");
    // Unlike the credential, which is kept as given, a user name of spaces counts as missing.
    env.set("KAVELON_TURN_USER", "  ");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_USER", nullptr);
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_USER", "u");
    env.set("KAVELON_TURN_CREDENTIAL", "");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_CREDENTIAL", "p");
    // A list holding only a turns: URL leaves no usable address, just like the list of separators
    // below.
    env.set("KAVELON_TURN_URLS", "turns:relay.example:5349");
    EXPECT_FALSE(relay_from_env());
    env.set("KAVELON_TURN_URLS", " , ");
    EXPECT_FALSE(relay_from_env());
}

TEST(TransportConfigFor, StunSources) {
    const std::string pub(PUBLIC_STUN_URL);
    // Besides returning the URLs, this checks in every case that they sit in a single server entry
    // with no user name or credential.
    auto urls = [](const kavelon_delivery::TransportConfig& c) {
        EXPECT_EQ(c.ice_servers.size(), 1u);
        EXPECT_TRUE(c.ice_servers[0].username.empty() && c.ice_servers[0].credential.empty());
        return c.ice_servers[0].urls;
    };
    // The host of the service is tried first, on the standard STUN port 3478 in place of its own
    // 8443, and the public server second.
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://sig.example:8443/api", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));
    // An IPv6 literal, or a host name starting with a hyphen, yields no STUN address of its own,
    // so only the public server is left.
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://[2001:db8::1]:8443/", {})), std::vector<std::string>{pub});
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://-bad.example", {})), std::vector<std::string>{pub});
    // The user and password from the address must not get into the STUN URL.
    EXPECT_EQ(urls(transport_config(false, nullptr, "https://user:pw@sig.example", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));

    const auto ice = kavelon_delivery::IceConfig::from_json(
        R"({"ice_servers":[{"urls":["stun:a.example:1"]},{"urls":["turn:t.example"],"username":"u","credential":"c"}]})");
    ASSERT_TRUE(ice);
    // A STUN entry from the service replaces both the derived and the public address. The TURN
    // entry and its credential stay out of ice_servers.
    EXPECT_EQ(urls(transport_config(true, &*ice, "https://sig.example", {})), std::vector<std::string>{"stun:a.example:1"});
    const auto turn_only = kavelon_delivery::IceConfig::from_json(
        R"({"ice_servers":[{"urls":["turn:t.example"],"username":"u","credential":"c"}]})");
    // A configuration with TURN alone offers no STUN address, so the usual pair comes back.
    EXPECT_EQ(urls(transport_config(true, &*turn_only, "https://sig.example", {})),
              (std::vector<std::string>{"stun:sig.example:3478", pub}));
    // An explicit list wins over both the service's configuration and the defaults, and is taken
    // as it stands: even "odd" is passed on.
    const auto overridden = transport_config(true, &*ice, "https://sig.example", {"stun:override:9", "odd"});
    EXPECT_EQ(urls(overridden), (std::vector<std::string>{"stun:override:9", "odd"}));
    EXPECT_TRUE(overridden.allow_relay);
    EXPECT_EQ(overridden.label, "kavelon");
}

}  // namespace
}  // namespace kavelon_desktop::internet

namespace kavelon_desktop::internet {
namespace {

using kavelon_delivery::DriverError;
using kavelon_delivery::SignalingClientError;

// Each text in both languages: `ru` and `en` of one row.
struct Said {
    std::string ru, en;
};

// Takes a function and not a finished string, because the text has to be produced while the
// language is set; it is called once per language.
void expect_said(const std::function<std::string()>& text, const Said& said, const std::string& what) {
    {
        // The inner block ends the Russian scope before the English one starts.
        const i18n::ScopedLang in(i18n::Lang::Ru);
        EXPECT_EQ(text(), said.ru) << what;
    }
    const i18n::ScopedLang in(i18n::Lang::En);
    EXPECT_EQ(text(), said.en) << what;
}

TEST(InternetTexts, DescribeEveryDriverFailure) {
    auto client = [](SignalingClientError::Kind k, std::uint16_t status = 0) {
        // Each client error carries this marker in its message. The texts are compared whole, so a
        // description that let the message through would fail.
        return DriverError::of(SignalingClientError{k, status, "secret-token in message"});
    };
    using K = SignalingClientError::Kind;
    // Five kinds share this text, among them a bare HTTP status and a reply that could not be
    // understood.
    const Said refused{"сервис сигналинга отказал", "the signalling service refused"};
    // The WebRTC row works like the client errors: its detail holds an address, and the expected
    // text leaves it out.
    const std::vector<std::pair<DriverError, Said>> cases = {
        {client(K::Unreachable),
         {"сервис сигналинга недоступен: проверьте адрес и сеть",
          "the signalling service is unreachable: check the address and the network"}},
        {client(K::Unauthorized),
         {"сервис отклонил токен: проверьте токен доступа", "the service refused the token: check the access token"}},
        {client(K::UnknownSession),
         {"сессия сигналинга истекла: начните передачу заново", "the signalling session expired: start the transfer again"}},
        {client(K::MailboxFull), {"сервис перегружен: попробуйте позже", "the service is overloaded: try again later"}},
        {client(K::Conflict), refused},
        {client(K::Rejected), refused},
        {client(K::Status, 409), refused},
        {client(K::InvalidReply), refused},
        {client(K::ForeignSession), refused},
        {DriverError::of(kavelon_signaling::SignalingError::Expired),
         {"рукопожатие отклонено: начните передачу заново", "the handshake was rejected: start the transfer again"}},
        {DriverError::of(kavelon_delivery::transport::webrtc_error("ice failed at 127.0.0.1")),
         {"прямой канал оборвался", "the direct channel broke off"}},
        {DriverError::of(kavelon_delivery::RelayError{}), {"ретранслятор настроен неверно", "the relay is configured wrongly"}},
        {DriverError::of(kavelon_delivery::DeliveryError::crypto()),
         {"кадр не прошёл проверку подлинности", "a frame failed the authenticity check"}},
        {DriverError::of(DriverError::Kind::NotOpen), {"прямой канал не открыт", "the direct channel is not open"}},
        {DriverError::of(DriverError::Kind::PeerKeyUnknown),
         {"второе устройство ещё не ответило", "the other device has not answered yet"}},
        {DriverError::of(DriverError::Kind::CodeMismatch), {"код не совпал", "the code did not match"}},
    };
    for (const auto& [error, said] : cases) expect_said([&] { return describe(error); }, said, error.display_text());
}

// A joiner turned away before any offer came holds a code no transfer has:
// the service tells a mistyped code from an ended session by no status.
// Later, and for the host, the session itself is what ended.
TEST(InternetTexts, AnUnknownSessionByRoleAndState) {
    using kavelon_delivery::DriverState;
    using kavelon_signaling::SignalingRole;
    const auto unknown = DriverError::of(SignalingClientError{SignalingClientError::Kind::UnknownSession, 404, "x"});
    const auto unreachable = DriverError::of(SignalingClientError{SignalingClientError::Kind::Unreachable, 0, "x"});
    const Said no_transfer{"нет передачи с таким кодом приглашения: проверьте код на другом устройстве",
                           "no transfer has this invite code: check the code on the other device"};
    const Said expired{"сессия сигналинга истекла: начните передачу заново",
                       "the signalling session expired: start the transfer again"};
    const Said gone{"сервис сигналинга недоступен: проверьте адрес и сеть",
                    "the signalling service is unreachable: check the address and the network"};
    struct Case {
        DriverError error;
        SignalingRole role;
        DriverState state;
        Said said;
    };
    // The first row is the only one that blames the code. The next three change the state or the
    // role and fall back to the expired text; the last keeps role and state but changes the error,
    // so being idle does not by itself alter a text.
    const std::vector<Case> cases = {
        {unknown, SignalingRole::Joiner, DriverState::Idle, no_transfer},
        {unknown, SignalingRole::Joiner, DriverState::Answering, expired},
        {unknown, SignalingRole::Joiner, DriverState::Negotiating, expired},
        {unknown, SignalingRole::Host, DriverState::Offering, expired},
        {unreachable, SignalingRole::Joiner, DriverState::Idle, gone},
    };
    for (const auto& c : cases) {
        // A fresh status for each row, so only role and state differ from the defaults.
        kavelon_delivery::DriverStatus status;
        status.role = c.role;
        status.state = c.state;
        expect_said([&] { return describe(c.error, status); }, c.said, c.said.en);
    }
}

TEST(InternetTexts, NotConnectedByDiagnosis) {
    using kavelon_delivery::Diagnosis;
    kavelon_delivery::DriverStatus status;
    const Said none{"второе устройство не подключилось", "the other device did not connect"};
    // The status has no diagnosis yet. DirectPlausible below gives the same text, since it names
    // no obstacle to report.
    expect_said([&] { return not_connected(status); }, none, "no diagnosis");
    const std::vector<std::pair<Diagnosis, Said>> cases = {
        {Diagnosis::DirectPlausible, none},
        {Diagnosis::BehindCarrierGradeNat,
         {"провайдер использует CGNAT: без VPN или ретранслятора прямое соединение невозможно",
          "the provider uses CGNAT: without a VPN or a relay a direct connection is impossible"}},
        {Diagnosis::RelayOnly,
         {"прямого пути нет, доступен только ретранслятор", "there is no direct path, only the relay is available"}},
        {Diagnosis::NoCandidates,
         {"сеть не дала ни одного кандидата ICE: проверьте подключение",
          "the network gave no ICE candidate: check the connection"}},
    };
    for (const auto& [d, said] : cases) {
        status.diagnosis = d;
        expect_said([&] { return not_connected(status); }, said, said.en);
    }
}

// A peer that only reports its message limit and its link.
struct LimitPeer final : kavelon_delivery::PeerConnection {
    // Zero is a case of its own: chunk_bytes then answers as if there were no peer.
    std::size_t limit = 0;
    kavelon_delivery::LinkState link = kavelon_delivery::LinkState::Connected;
    bool open = true;
    using E = kavelon_delivery::transport::TransportError;
    // The calls that would do real work succeed at once and do nothing.
    std::expected<std::string, E> offer() override { return ""; }
    std::expected<std::string, E> answer(std::string_view) override { return ""; }
    std::expected<void, E> accept_answer(std::string_view) override { return {}; }
    std::expected<void, E> add_remote_candidate(const kavelon_delivery::CandidateRecord&) override { return {}; }
    std::vector<std::vector<std::uint8_t>> take_local_candidates() override { return {}; }
    // Both reading calls report a timeout without waiting, so using this peer cannot block a test.
    std::expected<kavelon_delivery::Incoming, E> next_event(std::chrono::milliseconds) override {
        return std::unexpected(E::of(E::Kind::OpenTimeout));
    }
    std::expected<kavelon_delivery::Incoming, E> receive(std::chrono::milliseconds) override {
        return std::unexpected(E::of(E::Kind::OpenTimeout));
    }
    std::expected<void, E> send(std::span<const std::uint8_t>) override { return {}; }
    std::size_t max_message_size() const override { return limit; }
    kavelon_delivery::LinkState link_state() const override { return link; }
    bool channel_open() const override { return open; }
    void close() override {}
};

// The pairs follow limit - 24, held between 1 and 65536. A limit of 65536 gives 65512, which is
// also the answer for no peer and for limit 0. Limits 10 and 24 give 1, so the subtraction must
// neither wrap below zero nor yield an empty chunk. 262144 and 1000000 both stop at 65536.
TEST(InternetTexts, ChunkBytesFollowsThePeersLimit) {
    EXPECT_EQ(chunk_bytes(nullptr), 65512u);
    LimitPeer peer;
    for (const auto& [limit, chunk] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 65512}, {65536, 65512}, {24, 1}, {10, 1}, {25, 1}, {1000000, 65536}, {262144, 65536}}) {
        peer.limit = limit;
        EXPECT_EQ(chunk_bytes(&peer), chunk) << limit;
    }
}

// The other device closed the channel (its Finish or its stop) when the
// channel is shut while the link still stands; a lost link, a channel still
// open or a failure of another kind keeps its own text.
TEST(InternetTexts, ABatchOnAChannelTheOtherDeviceClosed) {
    using kavelon_delivery::LinkState;
    using kavelon_delivery::TransferError;
    const Said ended{"второе устройство завершило передачу", "the other device ended the transfer"};
    // The same error runs through six of the rows, so the change of text comes from the peer's
    // state alone.
    const auto lost = TransferError::of(TransferError::Kind::Transport, "the direct channel is closed", 0, 0);
    const Said lost_text{"транспорт: the direct channel is closed", "transport: the direct channel is closed"};
    const auto io = TransferError::of(TransferError::Kind::Io, "No space left on device", 0, 0);
    const Said io_text{"ввод-вывод: No space left on device", "input/output: No space left on device"};
    struct Case {
        TransferError error;
        std::optional<LinkState> link;  // none: no peer
        bool open;
        Said said;
    };
    // A link in state Closed counts like Connected here, whereas Failed and Disconnected mean a
    // lost link. With no peer there is nothing to tell the two apart, so the transport text stays.
    // The last row has the same peer state as the first, but a disk error is never taken for the
    // other device's doing.
    const std::vector<Case> cases = {
        {lost, LinkState::Connected, false, ended},
        {lost, LinkState::Closed, false, ended},
        {lost, LinkState::Failed, false, lost_text},
        {lost, LinkState::Disconnected, false, lost_text},
        {lost, LinkState::Connected, true, lost_text},
        {lost, std::nullopt, false, lost_text},
        {io, LinkState::Connected, false, io_text},
    };
    for (const auto& c : cases) {
        LimitPeer peer;
        // Without a link in the row this value reaches only the failure label, because a null peer
        // is passed instead.
        peer.link = c.link.value_or(LinkState::Connected);
        peer.open = c.open;
        const auto* shown = c.link ? &peer : nullptr;
        expect_said([&] { return describe(c.error, shown); }, c.said,
                    c.said.en + " link " + std::to_string(static_cast<int>(peer.link)) + (c.open ? " open" : ""));
    }
}

}  // namespace
}  // namespace kavelon_desktop::internet
