/*
 * Exercises send_retried on its own, with scripted answers and a recording sleeper. The table
 * settles which outcomes are repeated, how long the pauses are, and whether the caller gets the
 * response or an error at the end. A second test checks that repeating a request does not alter
 * it.
 */
#include <gtest/gtest.h>

#include "kavelon_yadisk/client.hpp"
#include "scripted_transport.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kavelon_yadisk::testing;
using kavelon_domain::RepositoryError;
using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http::RetryDuration;
using Waits = std::vector<RetryDuration>;

// Exactly one of returned and error is set in a row, and the loop picks its checks by returned.
struct RetryCase {
    const char* name;
    HttpMethod method;
    std::vector<Answer> answers;
    std::size_t sends;
    Waits waits;
    std::optional<std::uint16_t> returned;  // the response's status, or
    std::optional<RepositoryError> error;   // the error
};

TEST(SendRetried, Table) {
    const std::string body = R"({"description":"third"})";
    std::vector<RetryCase> cases;
    cases.push_back({"503 then 200", HttpMethod::Get, {status(503), status(200)}, 2, {200ms}, 200, {}});
    // The error is built from the last attempt: the description is third, not first.
    cases.push_back({"503 three times",
                     HttpMethod::Get,
                     {status(503, R"({"description":"first"})"), status(503), status(503, body)},
                     3,
                     {200ms, 400ms},
                     {},
                     RepositoryError::api(503, "third")});
    // These end after one send and reach the caller as a response, not as an error, so that it can
    // give a status such as 404 its own meaning. Among them, 501 and 505 show that not every 5xx
    // is repeated.
    for (const std::uint16_t final_status : {404, 501, 505, 301, 400}) {
        cases.push_back({"final status", HttpMethod::Get, {status(final_status)}, 1, {}, final_status, {}});
    }
    // One failure and then a 204, with the first pause of 200ms between them.
    for (const std::uint16_t retried : {408, 425, 429, 500, 502, 504}) {
        cases.push_back({"retried status", HttpMethod::Delete, {status(retried), status(204)}, 2, {200ms}, 204, {}});
    }
    // A POST is sent once even when the status would be repeated for other methods, since a repeat
    // could carry out the action twice. The failure is an error at once, and a body that is not
    // JSON serves as its text.
    cases.push_back({"POST on 503", HttpMethod::Post, {status(503, "busy")}, 1, {}, {}, RepositoryError::api(503, "busy")});
    cases.push_back({"POST transport failure", HttpMethod::Post, {broken("connection refused")}, 1, {}, {},
                     RepositoryError::network("connection refused")});
    cases.push_back({"PUT failing in the transport three times",
                     HttpMethod::Put,
                     {broken("a"), broken("b"), broken("timed out")},
                     3,
                     {200ms, 400ms},
                     {},
                     RepositoryError::network("timed out")});
    for (const auto& c : cases) {
        ScriptedTransport transport(c.answers);
        RecordingSleeper sleeper;
        // The default policy gives at most three sends, with pauses of 200ms and 400ms.
        const auto result =
            kavelon_yadisk::send_retried(transport, sleeper, kavelon_http::RetryPolicy{}, HttpRequest(c.method, "u"));
        EXPECT_EQ(transport.requests().size(), c.sends) << c.name;
        EXPECT_EQ(sleeper.waits(), c.waits) << c.name;
        if (c.returned) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message();
            EXPECT_EQ(result->status, *c.returned) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        }
    }
}

TEST(SendRetried, EveryAttemptIsAnIdenticalCopy) {
    ScriptedTransport transport({status(500), status(500), status(200)});
    RecordingSleeper sleeper;
    HttpRequest request(HttpMethod::Put, "https://cloud-api.yandex.net/v1/disk/x");
    // Unsorted names with one repeated, so that sorting or merging headers on the way would break
    // the comparison.
    request.header("B", "2").header("A", "1").header("B", "3");
    request.body = kavelon_http::Bytes{1, 2, 3};
    const HttpRequest original = request;
    ASSERT_TRUE(kavelon_yadisk::send_retried(transport, sleeper, {}, request));
    const auto sent = transport.requests();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& r : sent) EXPECT_EQ(r, original);
    // The caller's own request must come out unchanged as well.
    EXPECT_EQ(request, original);
}

}  // namespace
