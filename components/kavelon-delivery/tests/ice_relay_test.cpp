/*
 * Exercises the path from a signaling service's ICE reply to a usable connection setup, and the
 * reading of candidates that peers exchange. A fetched reply is parsed into an IceConfig, whose
 * first usable TURN server can be handed to plan_relay, which adds it to a transport configuration
 * if the user consents. Separately, candidate blobs are parsed, counted and turned into a
 * reachability diagnosis. HTTP goes through a recording transport with scripted answers, so no
 * network is used. Most tests are tables whose rows fix limits, precedence and exact error texts.
 */
#include <gtest/gtest.h>

#include <kavelon_base/log_capture.hpp>

#include "kavelon_delivery/p2p/ice.hpp"
#include "kavelon_delivery/p2p/reachability.hpp"
#include "kavelon_delivery/p2p/relay.hpp"
#include "recording_transport.hpp"

namespace kavelon_delivery {
namespace {

using transport::TransportError;
using Reason = std::optional<std::string>;  // nothing: valid

// Folds the result into one comparable value, so that valid and invalid rows share a single
// EXPECT_EQ.
Reason check(const TransportConfig& c) {
    const auto r = c.validate();
    if (r) return std::nullopt;
    return r.error().display_text();
}

TEST(TransportConfigValidate, RulesInOrder) {
    // The default configuration has to be valid, because the rows below start from it and their
    // expected reasons hold only if nothing else is wrong.
    EXPECT_EQ(check(TransportConfig{}), std::nullopt);
    const std::string invalid = "the transport configuration is invalid: ";
    struct Case {
        std::string name;
        TransportConfig config;
        Reason reason;
    };
    // Applies one change to a fresh default configuration, so no row can affect another.
    auto with = [](auto change) {
        TransportConfig c;
        change(c);
        return c;
    };
    const IceServer stun{{"stun:host:3478"}, "", ""};
    const IceServer turn{{"turn:host:3478"}, "u", "p"};
    // Labels may have 1 to 64 characters, and a non-ASCII byte is refused. When label and address
    // are both wrong, the label is reported, which fixes the order of the rules. Schemes are
    // matched in lower case only. The missing opt-in has its own message without the common
    // prefix, and the empty-credential row sets allow_relay so that the consent rule cannot hide
    // the credential rule.
    const std::vector<Case> cases = {
        {"label 1", with([](auto& c) { c.label = "k"; }), std::nullopt},
        {"label 64", with([](auto& c) { c.label = std::string(64, 'k'); }), std::nullopt},
        {"label 0", with([](auto& c) { c.label.clear(); }), invalid + std::string(transport::kBadLabel)},
        {"label 65", with([](auto& c) { c.label = std::string(65, 'k'); }), invalid + std::string(transport::kBadLabel)},
        {"label high byte", with([](auto& c) { c.label = "k\xc3\xa9"; }), invalid + std::string(transport::kBadLabel)},
        {"no address", with([](auto& c) { c.local_udp_addresses.clear(); }),
         invalid + std::string(transport::kNoLocalAddress)},
        {"label before address", with([](auto& c) { c.label.clear(), c.local_udp_addresses.clear(); }),
         invalid + std::string(transport::kBadLabel)},
        {"no urls", with([&](auto& c) { c.ice_servers = {stun, IceServer{}}; }), invalid + std::string(transport::kNoUrls)},
        {"STUN:", with([](auto& c) { c.ice_servers = {IceServer{{"STUN:host"}, "", ""}}; }),
         invalid + std::string(transport::kBadScheme)},
        {"http:", with([](auto& c) { c.ice_servers = {IceServer{{"http:host"}, "", ""}}; }),
         invalid + std::string(transport::kBadScheme)},
        {"no colon", with([](auto& c) { c.ice_servers = {IceServer{{"stunhost"}, "", ""}}; }),
         invalid + std::string(transport::kBadScheme)},
        {"turn without consent", with([&](auto& c) { c.ice_servers = {turn}; }), "a TURN relay requires an explicit opt-in"},
        {"turn with consent", with([&](auto& c) { c.ice_servers = {turn}, c.allow_relay = true; }), std::nullopt},
        {"turn empty credential",
         with([](auto& c) { c.ice_servers = {IceServer{{"turns:host"}, "u", ""}}, c.allow_relay = true; }),
         invalid + std::string(transport::kNoRelayCredentials)},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.config), c.reason) << c.name;
}

TEST(IceConfigFromJson, TableOfReplies) {
    const std::string turn_entry = R"({"urls":["turn:host:3478?transport=udp"],"username":"u","credential":"c"})";
    // Builds a reply with n identical STUN servers, putting the comma before every entry but the
    // first so that the JSON stays valid.
    auto servers = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"urls":["stun:host"]})";
        return R"({"ice_servers":[)" + s + "]}";
    };
    // Wraps a single URL in an entry without credentials, so a turn: URL passed here is refused
    // whatever its form. The text goes in unescaped, which lets a row supply a JSON escape of its
    // own.
    auto url = [](const std::string& u) { return R"({"ice_servers":[{"urls":[")" + u + R"("]}]})"; };
    struct Case {
        std::string body;
        bool ok;
    };
    // Rows come in pairs around the limits: 8 servers pass and 9 fail, a lifetime of 86400 passes
    // and 86401 fails, and a URL of 5 + 251 = 256 bytes passes while 257 fails. Ports 0 and 65536
    // are refused, yet a leading zero is fine. A STUN entry may carry a lone user name but not a
    // full pair of credentials. A repeated, null or absent ice_servers key refuses the whole
    // reply.
    const std::vector<Case> cases = {
        {R"({"ice_servers":[]})", true},
        {servers(8), true},
        {servers(9), false},
        {R"({"ice_servers":[],"ttl_seconds":86400})", true},
        {R"({"ice_servers":[],"ttl_seconds":86401})", false},
        {R"({"ice_servers":[{"urls":[]}]})", false},
        {R"({"ice_servers":[{"urls":["stun:a","stun:b","stun:c","stun:d","stun:e"]}]})", false},
        {url("STUN:host:3478"), false},
        {url("stun:host:0"), false},
        {url("stun:host:65536"), false},
        {url("stun:host:03478"), true},
        {url("stun:host"), true},
        {url("stun::3478"), false},
        {url("stun:host:34:78"), false},
        {url("turn:host:3478?transport=udp"), false},  // a TURN entry without credentials
        {R"({"ice_servers":[)" + turn_entry + "]}", true},
        {url("stun:user@host"), false},
        {url("turns:[::1]:5349"), false},
        {url("stun:host/path"), false},
        {url("stun:" + std::string(251, 'h')), true},  // 256 bytes
        {url("stun:" + std::string(252, 'h')), false},
        {url("stun:h\\u00e9"), false},
        {R"({"ice_servers":[{"urls":["turn:host"],"credential":"c"}]})", false},
        {R"({"ice_servers":[{"urls":["turn:host"],"username":"u","credential":""}]})", false},
        {R"({"ice_servers":[{"urls":["stun:host"],"username":"u"}]})", true},
        {R"({"ice_servers":[{"urls":["stun:host"],"username":"u","credential":"c"}]})", false},
        {R"({"ice_servers":[],"ice_servers":[]})", false},
        {R"({"ice_servers":null})", false},
        {R"({"ttl_seconds":1})", false},
        {R"({"ice_servers":[{"urls":["stun:host"],"username":null}]})", false},
        {"not json", false},
    };
    // Printing the body identifies the failing row, since the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(IceConfig::from_json(c.body).has_value(), c.ok) << c.body;
}

TEST(IceConfigFromJson, KeepsTrimmedUrlsAndOrder) {
    const auto config = IceConfig::from_json(
        R"({"extra":1,"ttl_seconds":60,"ice_servers":[{"urls":["  turn:t:3478 ","turns:t:5349"],"username":" u ","credential":" c "},{"urls":["stun:a:1","stun:b"]}]})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->ttl_seconds, 60u);
    // URLs and the user name are trimmed, but the credential keeps its spaces, because they may be
    // part of the secret. The unknown "extra" key is ignored.
    EXPECT_EQ(config->servers[0], (IceServer{{"turn:t:3478", "turns:t:5349"}, "u", " c "}));
    EXPECT_EQ(config->stun_urls(), (std::vector<std::string>{"stun:a:1", "stun:b"}));
    const auto turn = config->turn();
    ASSERT_TRUE(turn);
    // The turns: URL is still in the parsed server above, but turn() drops it and keeps the plain
    // turn: one.
    EXPECT_EQ(turn->urls(), std::vector<std::string>{"turn:t:3478"});
}

TEST(IceConfigTurn, SkipsAServerWhoseOnlyRelayIsTurns) {
    const auto config = IceConfig::from_json(
        R"({"ice_servers":[{"urls":["turns:a:5349"],"username":"u","credential":"c"},{"urls":["turn:b:3478"],"username":"v","credential":"d"}]})");
    ASSERT_TRUE(config);
    // The first server offers nothing but turns:, so turn() must move on to the second instead of
    // giving up. The user name "v" shows which one was taken.
    EXPECT_EQ(config->turn()->username(), "v");
    // A configuration with STUN servers alone is valid and gives an empty result here, not an
    // error.
    EXPECT_FALSE(IceConfig::from_json(R"({"ice_servers":[{"urls":["stun:a"]}]})")->turn());
}

TEST(IceFetch, RequestAndStatusTable) {
    testing::RecordingTransport transport;
    transport.answer(200, R"({"ice_servers":[]})");
    // The base URL has spaces around it and a trailing slash. Both must go before the path is
    // added, or the request would contain a double slash. An empty token is still sent, leaving
    // "Bearer " with nothing after it.
    ASSERT_TRUE(ice::fetch(transport, " https://sig.example/ ", ""));
    const auto request = transport.requests().at(0);
    EXPECT_EQ(request.url, "https://sig.example/api/v1/delivery/ice");
    EXPECT_EQ(request.headers, (kavelon_http::Headers{{"authorization", "Bearer "}, {"accept", "application/json"}}));
    EXPECT_FALSE(request.body);
    struct Case {
        std::uint16_t status;
        std::string body;
        IceError::Kind kind;
        std::string text;
    };
    // 401 and 403 share one kind and text. A redirect such as 302 is reported as a plain status,
    // like 500. The last row has a good status, so its failure comes from the body.
    const std::vector<Case> cases = {
        {401, "", IceError::Kind::Refused, "the service refused the token (or does not serve ICE)"},
        {403, "", IceError::Kind::Refused, "the service refused the token (or does not serve ICE)"},
        {500, "", IceError::Kind::Status, "the service answered with status 500"},
        {302, "", IceError::Kind::Status, "the service answered with status 302"},
        {200, "<html>", IceError::Kind::Invalid, "the ICE configuration is not valid"},
    };
    for (const auto& c : cases) {
        // The answer has to be scripted before the fetch that consumes it.
        transport.answer(c.status, c.body);
        const auto e = ice::fetch(transport, "https://sig.example", "tok").error();
        EXPECT_EQ(e.kind, c.kind) << c.status;
        EXPECT_EQ(e.display_text(), c.text);
    }
    transport.fail("timed out reaching sig.example");
    const auto e = ice::fetch(transport, "https://sig.example", "tok").error();
    // The display text stays general, while the transport's own message, which names the host, is
    // kept in a separate field.
    EXPECT_EQ(e.display_text(), "the ICE configuration could not be fetched");
    EXPECT_EQ(e.transport_message, "timed out reaching sig.example");
}

TEST(RelayUrls, UsableOnlyOverUdp) {
    // No transport parameter counts as UDP. The parameter is refused for TCP even in capitals,
    // whereas the scheme itself has to be lower case.
    EXPECT_TRUE(relay::is_usable_url("turn:host:3478?transport=udp"));
    EXPECT_TRUE(relay::is_usable_url("turn:host"));
    EXPECT_FALSE(relay::is_usable_url("turn:host:3478?TRANSPORT=TCP"));
    EXPECT_FALSE(relay::is_usable_url("TURN:host:3478"));
    EXPECT_FALSE(relay::is_usable_url("turns:host:5349"));
    EXPECT_FALSE(relay::is_usable_url("turnhost"));
}

TEST(TurnServerCreate, KeepsUsableUrlsAndLogsSkipsRedacted) {
    kavelon_log::LogCapture log;
    // The TCP URL is skipped with one log record instead of failing the call, since a usable URL
    // remains. That URL and the user name are trimmed.
    const auto server = TurnServer::create({"turn:host:3478?transport=tcp", " turn:host:3478 "}, " user ", "pass");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->urls(), std::vector<std::string>{"turn:host:3478"});
    EXPECT_EQ(server->username(), "user");
    EXPECT_EQ(log.records().size(), 1u);

    // The skipped URL carries a user name and password. The log must name the host, so that the
    // skip can be understood, but replace everything before the @ with an ellipsis.
    const auto secret = TurnServer::create({"turn:alice:s3cret@host:3478?transport=tcp", "turn:h"}, "u", "p");
    ASSERT_TRUE(secret);
    for (const auto& r : log.records()) EXPECT_EQ(r.message.find("s3cret"), std::string::npos) << r.message;
    EXPECT_NE(log.records().back().message.find("turn:…@host:3478"), std::string::npos) << log.records().back().message;
}

TEST(TurnServerCreate, Failures) {
    using K = RelayError::Kind;
    struct Case {
        std::vector<std::string> urls;
        std::string user, credential;
        K kind;
        std::string text;
    };
    // A stun: URL fails the whole list even next to a usable turn: one, unlike the TCP URL above,
    // which is merely skipped. A user name of spaces counts as missing once trimmed. The last row
    // shows that error texts hide the user part of a URL just as the log does.
    const std::vector<Case> cases = {
        {{}, "u", "p", K::NoUrls, "a TURN server needs at least one turn: or turns: URL"},
        {{"turns:host:5349"}, "u", "p", K::InvalidUrl, R"(not a turn: or turns: URL with a host: "turns:host:5349")"},
        {{"stun:host:3478", "turn:x"}, "u", "p", K::InvalidUrl, R"(not a turn: or turns: URL with a host: "stun:host:3478")"},
        {{"turn:"}, "u", "p", K::InvalidUrl, R"(not a turn: or turns: URL with a host: "turn:")"},
        {{"turn:host"}, "   ", "p", K::MissingCredentials, "a TURN server needs a user name and a credential"},
        {{"turn:host"}, "u", "", K::MissingCredentials, "a TURN server needs a user name and a credential"},
        {{"turns:bob:pw@host"}, "u", "p", K::InvalidUrl, R"(not a turn: or turns: URL with a host: "turns:…@host")"},
    };
    for (const auto& c : cases) {
        const auto r = TurnServer::create(c.urls, c.user, c.credential);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().display_text(), c.text);
    }
    // Built by hand to test the quoting alone: a quote and a backslash get a backslash in front,
    // and the control byte is written as \x01, so the message stays printable on one line.
    const RelayError quoted{K::InvalidUrl, "turn:\"a\\b\x01", {}};
    EXPECT_EQ(quoted.display_text(), R"(not a turn: or turns: URL with a host: "turn:\"a\\b\x01")");
}

TEST(PlanRelay, ConsentDecidesAndExistingRelaysAreRefused) {
    const auto server = TurnServer::create({"turn:host:3478"}, "u", "p").value();
    TransportConfig base;
    base.ice_servers = {IceServer{{"stun:host"}, "", ""}};
    // The flag is set although there is no relay server yet, so that the denied case below has
    // something to clear.
    base.allow_relay = true;

    // Refusal wins even though a server is at hand: the flag is reset and the STUN server is left
    // alone, so the list keeps its single entry.
    const auto declined = relay::plan_relay(base, RelayConsent::Denied, server).value();
    EXPECT_EQ(declined.second, RelayStatus::Declined);
    EXPECT_FALSE(declined.first.allow_relay);
    EXPECT_EQ(declined.first.ice_servers.size(), 1u);

    // Consent without a server is a status of its own and not an error.
    const auto unavailable = relay::plan_relay(base, RelayConsent::Allowed, std::nullopt).value();
    EXPECT_EQ(unavailable.second, RelayStatus::Unavailable);

    const auto enabled = relay::plan_relay(base, RelayConsent::Allowed, server).value();
    EXPECT_EQ(enabled.second, RelayStatus::Enabled);
    EXPECT_TRUE(enabled.first.allow_relay);
    // The relay is appended after the existing servers, so back() finds it.
    EXPECT_EQ(enabled.first.ice_servers.back(), (IceServer{{"turn:host:3478"}, "u", "p"}));

    // The enabled plan now holds a TURN server, so planning again fails for either consent. Denied
    // does not strip a relay that is already there, so callers must start from a configuration
    // without one.
    for (const auto consent : {RelayConsent::Allowed, RelayConsent::Denied}) {
        const auto again = relay::plan_relay(enabled.first, consent, server);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().display_text(), "the configuration already contains a relay server");
    }
    // plan_relay checks the base configuration as well, and a validation failure arrives wrapped
    // as the Transport kind.
    TransportConfig broken;
    broken.label.clear();
    EXPECT_EQ(relay::plan_relay(broken, RelayConsent::Allowed, server).error().kind, RelayError::Kind::Transport);
}

// Wraps a candidate line in the JSON object that peers exchange, as raw bytes. The line is
// inserted unescaped, so it must not contain quotes or backslashes.
std::vector<std::uint8_t> blob(const std::string& line) {
    const std::string json = R"({"candidate":")" + line + R"(","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"u","url":null})";
    return {json.begin(), json.end()};
}

TEST(CandidateParse, Lines) {
    const auto host = Candidate::parse("a=candidate:1 1 udp 2130706431 192.0.2.7 50000 typ host");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->kind, CandidateKind::Host);
    EXPECT_FALSE(host->tcp);
    EXPECT_EQ(host->port, 50000);
    // decltype takes the field's own type, so the comparison does not have to spell it out. The
    // bytes stand in the order they are written, 192 first.
    EXPECT_EQ(host->address, (decltype(host->address){std::array<std::uint8_t, 4>{192, 0, 2, 7}}));
    // The leading "a=" of an SDP attribute line is optional, and both forms must give equal
    // candidates.
    EXPECT_EQ(Candidate::parse("candidate:1 1 udp 2130706431 192.0.2.7 50000 typ host"), host);
    // Fields after the type, such as raddr and rport here or tcptype below, do not stop the parse.
    EXPECT_EQ(Candidate::parse("candidate:1 1 udp 1 192.0.2.7 50000 typ srflx raddr 0.0.0.0 rport 0")->kind,
              CandidateKind::ServerReflexive);
    EXPECT_EQ(Candidate::parse("candidate:1 1 tcp 1 ::1 9 typ host tcptype active")->tcp, true);
    // An unfamiliar type is kept as Unknown instead of failing, so the candidate can still be
    // counted.
    EXPECT_EQ(Candidate::parse("candidate:1 1 udp 1 ::1 9 typ weird")->kind, CandidateKind::Unknown);
    // Matching is case-sensitive for the protocol and the prefix. Host names such as abc.local are
    // refused because the address must be a literal IP, and port 65536 is one past the largest.
    // The rest lack the type, its keyword or everything.
    for (const char* bad : {"candidate:1 1 UDP 2130706431 192.0.2.7 50000 typ host",
                            "candidate:1 1 udp 2130706431 abc.local 50000 typ host",
                            "candidate:1 1 udp 2130706431 192.0.2.7 65536 typ host",
                            "candidate:1 1 udp 2130706431 192.0.2.7 50000 type host",
                            "candidate:1 1 udp 2130706431 192.0.2.7 50000 typ", "Candidate:1 1 udp 1 ::1 9 typ host",
                            "candidate:1 1 udp 2130706431 192.0.2.7", ""})
        EXPECT_FALSE(Candidate::parse(bad)) << bad;
    EXPECT_TRUE(Candidate::from_signaling(blob("candidate:1 1 udp 1 192.0.2.7 9 typ host")));
    // This is valid JSON with a number where the line should be. The text is kept in a named
    // string because the call below passes a pointer into it.
    const std::string odd = R"({"candidate":5})";
    EXPECT_FALSE(Candidate::from_signaling({reinterpret_cast<const std::uint8_t*>(odd.data()), odd.size()}));
}

TEST(Reachability, CountsAndDiagnoses) {
    using reachability::assess_signaling;
    using reachability::diagnose;
    // Makes a blob that varies just in address and type, the two things the assessment looks at
    // here.
    auto line = [](const std::string& addr, const std::string& typ) {
        return blob("candidate:1 1 udp 1 " + addr + " 9 typ " + typ);
    };
    EXPECT_TRUE(assess_signaling({line("100.64.0.1", "srflx")}).carrier_grade_nat);
    EXPECT_TRUE(assess_signaling({line("100.127.255.255", "prflx")}).carrier_grade_nat);
    EXPECT_FALSE(assess_signaling({line("100.128.0.1", "srflx")}).carrier_grade_nat);
    EXPECT_FALSE(assess_signaling({line("100.63.255.255", "srflx")}).carrier_grade_nat);
    EXPECT_FALSE(assess_signaling({line("100.64.0.1", "host")}).carrier_grade_nat);
    EXPECT_FALSE(assess_signaling({line("100.64.0.1", "relay")}).carrier_grade_nat);
    // Global IPv6 unicast is 2000::/3, so the first group runs from 2000 to 3fff. 3fff::1 is
    // therefore counted, while 4000::1 and the link-local fe80::1 are not.
    EXPECT_EQ(assess_signaling({line("2001:db8::1", "host")}).global_ipv6, 1u);
    EXPECT_EQ(assess_signaling({line("3fff::1", "host")}).global_ipv6, 1u);
    EXPECT_EQ(assess_signaling({line("4000::1", "host")}).global_ipv6, 0u);
    EXPECT_EQ(assess_signaling({line("fe80::1", "host")}).global_ipv6, 0u);

    EXPECT_EQ(diagnose(assess_signaling({})), Diagnosis::NoCandidates);
    // An empty blob, a blob that is not JSON and a well-formed one with an unreadable line are all
    // passed over, so bad input from a peer looks like no input.
    EXPECT_EQ(diagnose(assess_signaling({{}, {'x'}, blob("garbage")})), Diagnosis::NoCandidates);
    EXPECT_EQ(diagnose(assess_signaling({line("203.0.113.5", "relay")})), Diagnosis::RelayOnly);
    // A candidate of unknown type does not count as a direct path, so the relay stays the sole
    // option.
    EXPECT_EQ(diagnose(assess_signaling({line("203.0.113.5", "relay"), line("::1", "odd")})), Diagnosis::RelayOnly);
    EXPECT_EQ(diagnose(assess_signaling({line("203.0.113.5", "relay"), line("192.0.2.1", "host")})),
              Diagnosis::DirectPlausible);
    // The carrier-grade NAT finding outranks the host candidate, which alone would have made a
    // direct path plausible.
    EXPECT_EQ(diagnose(assess_signaling({line("192.0.2.1", "host"), line("100.64.3.3", "srflx")})),
              Diagnosis::BehindCarrierGradeNat);
    // One candidate of each type shares a single address, so each count of 1 also shows that equal
    // addresses are not merged. The type "x" lands in the unknown count, and the closing 0 and
    // false are global IPv6 and carrier-grade NAT.
    const auto counts = assess_signaling({line("192.0.2.1", "host"), line("192.0.2.1", "srflx"),
                                          line("192.0.2.1", "prflx"), line("192.0.2.1", "relay"),
                                          line("192.0.2.1", "x")});
    EXPECT_EQ(counts, (CandidateCounts{1, 1, 1, 1, 1, 0, false}));
}

}  // namespace
}  // namespace kavelon_delivery
