/*
 * Follows a long operation of YandexDisk from the first answer to its end, with move_to_trash as
 * the way in. Every table row gets a fresh ScriptedTransport and RecordingSleeper, so requests and
 * waits are counted from zero. The DELETE is answered first; a 202 must carry a link, and the
 * client then reads that link until the status is final, the polls run out or a request fails. The
 * expected waits show which pauses the client asked its sleeper for, without time passing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kavelon_yadisk/client.hpp"
#include "scripted_transport.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kavelon_yadisk::testing;
using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryError;
using kavelon_http::HttpMethod;
using kavelon_http::RetryDuration;
using Waits = std::vector<RetryDuration>;

constexpr const char* kOp = "https://cloud-api.yandex.net/v1/disk/operations/op1";

// Builds the Link header form of the operation link, the target in angle brackets followed by its
// rel. The rows that give the link in the body leave this header out.
kavelon_http::Headers monitor(std::string_view url) {
    return {{"link", "<" + std::string(url) + ">; rel=\"monitor\""}};
}

Answer op_status(std::string_view s) { return status(200, R"({"status":")" + std::string(s) + R"("})"); }

// One run of move_to_trash: the answers played in order, the polling limits, and what the client
// must have done by the end.
struct PollCase {
    const char* name;
    std::vector<Answer> answers;
    kavelon_yadisk::PollPolicy poll;
    // Counts the GETs after the DELETE, retried ones included: one poll answered 500 three times
    // counts as 3.
    std::size_t status_requests;
    // Poll intervals and retry pauses land in one list, as both go through the same sleeper. Three
    // polls ending in success give 500ms, 500ms; one poll that is retried twice gives 200ms,
    // 400ms.
    Waits waits;
    // Empty means that the move must succeed.
    std::optional<RepositoryError> error;
};

TEST(LongOperations, MoveToTrashAwaitsTheOperation) {
    const std::string op = kOp;
    // A wait follows each in-progress answer, the last one included: with {10ms, 2} there are two
    // polls and two waits before the timeout error. A zero interval skips the sleeper altogether,
    // and zero polls fails without asking for the status once.
    const PollCase cases[] = {
        {"204 is done", {status(204)}, {}, 0, {}, {}},
        {"201 is done", {status(201)}, {}, 0, {}, {}},
        {"in progress twice, then success",
         {status(202, "", monitor(op)), op_status("in-progress"), op_status("in-progress"), op_status("success")},
         {},
         3,
         {500ms, 500ms},
         {}},
        {"no wait with a zero interval",
         {status(202, "", monitor(op)), op_status("in-progress"), op_status("success")},
         {0ms, 120},
         2,
         {},
         {}},
        {"the link only in the body",
         {status(202, R"({"href":")" + op + R"(","method":"GET","templated":false})"), op_status("in-progress"),
          op_status("success")},
         {},
         2,
         {500ms},
         {}},
        {"a 202 without any link",
         {status(202, "")},
         {},
         0,
         {},
         RepositoryError::invalid_response("EOF while parsing a value at line 1 column 0")},
        {"failed",
         {status(202, "", monitor(op)), op_status("failed")},
         {},
         1,
         {},
         RepositoryError::operation_failed(op)},
        {"no polls allowed",
         {status(202, "", monitor(op))},
         {500ms, 0},
         0,
         {},
         RepositoryError::operation_failed("превышено время ожидания операции: " + op)},
        {"polls run out",
         {status(202, "", monitor(op)), op_status("in-progress"), op_status("in-progress")},
         {10ms, 2},
         2,
         {10ms, 10ms},
         RepositoryError::operation_failed("превышено время ожидания операции: " + op)},
        {"the status request failing 500 three times",
         {status(202, "", monitor(op)), status(500, "a"), status(500, "b"), status(500, "c")},
         {},
         3,
         {200ms, 400ms},
         RepositoryError::api(500, "c")},
        {"a link on another host",
         {status(202, "", monitor("https://dl.fake.test/v1/disk/operations/op1"))},
         {},
         0,
         {},
         RepositoryError::invalid_response(
             "ссылка на операцию указывает не на Yandex Disk API; запрос отклонён")},
        {"a body link on another path",
         {status(202, R"({"href":"https://cloud-api.yandex.net/v1/disk/resources/x"})")},
         {},
         0,
         {},
         RepositoryError::invalid_response(
             "ссылка на операцию указывает не на Yandex Disk API; запрос отклонён")},
        {"an unknown status", {status(202, "", monitor(op)), op_status("queued")}, {}, 1, {},
         RepositoryError::invalid_response("неизвестный статус операции: queued")},
    };
    for (const auto& c : cases) {
        auto transport = std::make_shared<ScriptedTransport>(c.answers);
        auto sleeper = std::make_shared<RecordingSleeper>();
        kavelon_yadisk::YandexDisk disk("tok", transport, sleeper, {}, c.poll);
        const auto result = disk.move_to_trash(RemotePath::parse("/a.jpg").value()).get();
        const auto requests = transport->requests();
        // Stops the test on a mismatch, since requests[0] is read right after.
        ASSERT_EQ(requests.size(), 1 + c.status_requests) << c.name;
        EXPECT_EQ(requests[0].method, HttpMethod::Delete) << c.name;
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, HttpMethod::Get) << c.name;
            EXPECT_EQ(requests[i].url, op) << c.name;
            // Relies on the authorization being the first header; the token goes along with every
            // status request.
            EXPECT_EQ(requests[i].headers.at(0).second, "OAuth tok") << c.name;
        }
        EXPECT_EQ(sleeper->waits(), c.waits) << c.name;
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message();
        }
        // Unplayed answers would mean that the client gave up too early. One request too many
        // shows up differently, as the exception the transport throws.
        EXPECT_EQ(transport->left(), 0u) << c.name;
    }
}

}  // namespace
