/*
 * These tests run SignalingClient and the mailboxes it hands out against a scripted transport, so
 * no network is involved. A test queues replies, calls the client, then checks either the recorded
 * requests or the error that came back. Because the script is a queue shared by the client and its
 * mailboxes, each reply has to be queued just before the call meant to consume it.
 */
#include "kavelon_delivery/p2p/relay_client.hpp"

#include <gtest/gtest.h>

#include "recording_transport.hpp"

namespace kavelon_delivery {
namespace {

using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_http::TransportError;
using kavelon_signaling::SignalingMessage;
using Kind = SignalingClientError::Kind;
using testing::RecordingTransport;

// The marker keeps a request without a body distinct from one whose body is empty.
std::string body_of(const HttpRequest& r) { return r.body ? std::string(r.body->begin(), r.body->end()) : "<none>"; }

// transport is declared before client because client's initializer uses it. The address ends in
// two slashes on purpose: the URLs expected below show them trimmed.
struct MailboxTest : ::testing::Test {
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    SignalingClient client{transport, "http://127.0.0.1:9/base//", "tok"};

    // Leaves one POST in the transport's log, which tests that compare the whole log must count.
    // value() throws if the scripted reply is not accepted, which fails the test.
    SignalingMailbox host_mailbox() {
        transport->answer(201, R"({"session_id":"S-1","ttl_seconds":120})");
        return client.create_session().value();
    }
};

// The id is a parameter so a test can build a message for a session other than the mailbox's own.
// The payload bytes 1 and 2 appear in JSON as the array [1,2].
SignalingMessage candidate(std::string id) { return {SignalingMessage::Candidate{std::move(id), {1, 2}}}; }

TEST_F(MailboxTest, ExactRequestsOfBothRoles) {
    const auto host = host_mailbox();
    EXPECT_EQ(host.session_id(), "S-1");
    EXPECT_EQ(host.ttl_seconds(), 120u);
    EXPECT_EQ(host.role(), MailboxRole::Desktop);
    // Nothing is scripted for this call, so it receives the transport's default 200 with "{}".
    // Polls need a scripted body, because "{}" lacks the messages array.
    ASSERT_TRUE(host.send(candidate("S-1")));
    transport->answer(200, R"({"messages":[]})");
    ASSERT_TRUE(host.poll());
    ASSERT_TRUE(host.close());
    // Joining makes no request, as the six expected rows show, so no lifetime is known and
    // ttl_seconds is 0.
    const auto device = client.join_session("S-1");
    EXPECT_EQ(device.ttl_seconds(), 0u);
    ASSERT_TRUE(device.send(candidate("S-1")));
    transport->answer(200, R"({"messages":[]})");
    ASSERT_TRUE(device.poll());

    const std::string base = "http://127.0.0.1:9/base/api/v1/signaling/sessions";
    const kavelon_http::Headers bearer = {{"authorization", "Bearer tok"}};
    const kavelon_http::Headers json = {{"content-type", "application/json"}};
    const kavelon_http::Headers json_bearer = {{"content-type", "application/json"}, {"authorization", "Bearer tok"}};
    struct Expect {
        HttpMethod method;
        std::string url;
        kavelon_http::Headers headers;
        std::string body;
    };
    const std::string sent = R"({"kind":"candidate","session_id":"S-1","candidate":[1,2]})";
    // Rows follow the order of the calls above. The desktop role sends the bearer token on each
    // request, while the device role never does, although both mailboxes come from the same
    // client. The content type appears only where there is a body.
    const std::vector<Expect> expected = {
        {HttpMethod::Post, base, bearer, "<none>"},
        {HttpMethod::Post, base + "/S-1/messages?role=desktop", json_bearer, sent},
        {HttpMethod::Get, base + "/S-1/messages?role=desktop", bearer, "<none>"},
        {HttpMethod::Delete, base + "/S-1", bearer, "<none>"},
        {HttpMethod::Post, base + "/S-1/messages?role=device", json, sent},
        {HttpMethod::Get, base + "/S-1/messages?role=device", {}, "<none>"},
    };
    const auto requests = transport->requests();
    // ASSERT, because the loop indexes requests by the size of expected.
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].method, expected[i].method) << i;
        EXPECT_EQ(requests[i].url, expected[i].url) << i;
        EXPECT_EQ(requests[i].headers, expected[i].headers) << i;
        EXPECT_EQ(body_of(requests[i]), expected[i].body) << i;
    }
}

// An empty token must drop the header altogether rather than send "Bearer " with nothing after it.
// Create and close carry no body, so their header lists end up completely empty.
TEST_F(MailboxTest, EmptyTokenSendsNoAuthorization) {
    SignalingClient anonymous{transport, "http://127.0.0.1:9", ""};
    transport->answer(201, R"({"session_id":"x","ttl_seconds":1})");
    const auto box = anonymous.create_session().value();
    ASSERT_TRUE(box.close());
    for (const auto& r : transport->requests()) EXPECT_TRUE(r.headers.empty()) << r.url;
    EXPECT_EQ(transport->requests()[0].url, "http://127.0.0.1:9/api/v1/signaling/sessions");
    // Trimming trailing slashes can consume the entire address.
    SignalingClient slashes{transport, "///", "t"};
    EXPECT_EQ(slashes.service_address(), "");
}

// Nine statuses times three operations: create, send and poll must all map a status to the same
// error.
TEST_F(MailboxTest, StatusTableForEveryRequest) {
    struct Case {
        std::uint16_t status;
        Kind kind;
        std::string text;
    };
    // Five statuses have a kind of their own. The rest share Kind::Status and put the number in
    // the text, whether it is a redirect, a server error or an informational status such as 101.
    const std::vector<Case> cases = {
        {400, Kind::Rejected, "the signalling service rejected the message"},
        {401, Kind::Unauthorized, "the signalling service refused the token (or is not configured)"},
        {404, Kind::UnknownSession, "the signalling session is unknown or expired"},
        {409, Kind::Conflict, "the signalling session already holds that offer or answer"},
        {429, Kind::MailboxFull, "the signalling service is at its mailbox limit"},
        {403, Kind::Status, "the signalling service answered with status 403"},
        {302, Kind::Status, "the signalling service answered with status 302"},
        {503, Kind::Status, "the signalling service answered with status 503"},
        {101, Kind::Status, "the signalling service answered with status 101"},
    };
    const auto box = client.join_session("S-1");
    for (const auto& c : cases) {
        for (int op = 0; op < 3; ++op) {
            // Queued inside the inner loop because a reply serves one request only. The
            // conditional below evaluates just the chosen call, so the script is empty again after
            // each pass.
            transport->answer(c.status);
            const auto error = op == 0   ? client.create_session().error()
                               : op == 1 ? box.send(candidate("S-1")).error()
                                         : box.poll().error();
            EXPECT_EQ(error.kind, c.kind) << c.status << " op " << op;
            EXPECT_EQ(error.display_text(), c.text);
        }
    }
    // The transport's message contains the token here. The display text must leave that message
    // out, while transport_message keeps it unchanged for diagnosis.
    transport->fail("could not connect to 127.0.0.1:9 with tok");
    const auto unreachable = box.poll().error();
    EXPECT_EQ(unreachable.kind, Kind::Unreachable);
    EXPECT_EQ(unreachable.display_text(), "the signalling service could not be reached");
    EXPECT_EQ(unreachable.transport_message, "could not connect to 127.0.0.1:9 with tok");
}

TEST_F(MailboxTest, RepliesThatFailTheirChecks) {
    // The status is 201 for all of these, so only the body can cause the refusal: a slash in the
    // id, an empty id, a missing lifetime, a negative one, a repeated key, and text that is not
    // JSON.
    const char* bad_creates[] = {
        R"({"session_id":"a/b","ttl_seconds":5})",
        R"({"session_id":"","ttl_seconds":5})",
        R"({"session_id":"a"})",
        R"({"session_id":"a","ttl_seconds":-1})",
        R"({"session_id":"a","ttl_seconds":5,"session_id":"b"})",
        "not json",
    };
    for (const char* body : bad_creates) {
        transport->answer(201, body);
        EXPECT_EQ(client.create_session().error().kind, Kind::InvalidReply) << body;
    }
    // 129 characters is one over the limit for a session id. The next reply has exactly 128 and is
    // accepted, and its unknown "extra" key is ignored.
    transport->answer(201, R"({"session_id":")" + std::string(129, 'a') + R"(","ttl_seconds":5})");
    EXPECT_EQ(client.create_session().error().kind, Kind::InvalidReply);
    transport->answer(201, R"({"extra":[1],"session_id":")" + std::string(128, 'a') + R"(","ttl_seconds":5})");
    EXPECT_TRUE(client.create_session());

    const auto box = client.join_session("S-1");
    const std::string mine = R"({"kind":"candidate","session_id":"S-1","candidate":[5]})";
    const std::string other = R"({"kind":"candidate","session_id":"S-2","candidate":[5]})";
    // The second body mixes a message of this session with one of S-2. The whole reply is refused;
    // the valid message is not salvaged.
    const std::vector<std::string> bad_polls = {
        "{}", R"({"messages":[)" + mine + "," + other + "]}", R"({"messages":[{"kind":"nope"}]})",
        R"({"messages":null})"};
    for (const auto& body : bad_polls) {
        transport->answer(200, body);
        EXPECT_EQ(box.poll().error().kind, Kind::InvalidReply) << body;
    }
    // Identical messages are both returned, so the mailbox does not remove duplicates.
    transport->answer(200, R"({"note":"x","messages":[)" + mine + "," + mine + "]}");
    const auto polled = box.poll();
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->size(), 2u);
}

TEST_F(MailboxTest, ForeignMessageMakesNoRequestAndCloseToleratesAGoneSession) {
    const auto box = client.join_session("S-1");
    // The message's session id is compared with the mailbox's before anything is sent, which the
    // empty log confirms.
    EXPECT_EQ(box.send(candidate("S-2")).error().kind, Kind::ForeignSession);
    EXPECT_TRUE(transport->requests().empty());
    // Closing a session that no longer exists has reached its goal, so 404 counts as success here,
    // although send and poll report it as UnknownSession. Other failures, such as 401, still come
    // through.
    transport->answer(404);
    EXPECT_TRUE(box.close());
    transport->answer(401);
    EXPECT_EQ(box.close().error().kind, Kind::Unauthorized);
}

TEST(OpaqueSessionId, Alphabet) {
    EXPECT_TRUE(relay_client::is_opaque_session_id("aZ09-_"));
    EXPECT_TRUE(relay_client::is_opaque_session_id(std::string(128, 'x')));
    // The explicit length of 3 keeps the embedded zero byte; without it the string would end at
    // "a" and be valid. "a%2F" shows that percent-encoded forms are not let through either, and
    // the last entry that non-ASCII letters are refused.
    for (const std::string& bad : {std::string(), std::string(129, 'x'), std::string("a/b"), std::string("a b"),
                                  std::string("a%2F"), std::string("a\0b", 3), std::string("я")})
        EXPECT_FALSE(relay_client::is_opaque_session_id(bad));
}

}  // namespace
}  // namespace kavelon_delivery
