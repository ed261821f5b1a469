/*
 * Hands requests straight to a DiskFake, with no transport or socket between, and checks two
 * separate results: the list of form faults it keeps and the answer it returns. Both tests start
 * from the same signed-in header list, and each request goes to a fake of its own.
 */
#include <gtest/gtest.h>

#include <kavelon_http_testing/disk_fake.hpp>

namespace {

using kavelon_http_testing::DiskFake;
using kavelon_http_testing::FakeRequest;

// Order matters here: the wrong-token test overwrites the pair at index 1, so Authorization has to
// stay second.
const std::vector<std::pair<std::string, std::string>> kSignedIn{
    {"Host", "x"}, {"Authorization", "OAuth test-token"}, {"Accept", "application/json"},
    {"Content-Type", "application/json"}};

// The fake's own form check is what the client tests rely on.
TEST(DiskFake, RefusesABrokenRequestForm) {
    struct Case {
        const char* name;
        FakeRequest request;
        bool faulty;
    };
    const Case cases[] = {
        {"well formed", {"GET", "/v1/disk/resources?path=disk%3A%2F&limit=1&offset=0", kSignedIn, ""}, false},
        {"a body", {"PUT", "/v1/disk/resources?path=disk%3A%2Fx", kSignedIn, "{}"}, true},
        {"headers out of order",
         {"GET", "/v1/disk/resources?path=disk%3A%2F",
          {{"Accept", "application/json"}, {"Authorization", "OAuth test-token"}, {"Content-Type", "application/json"}},
          ""},
         true},
        {"public with a token",
         {"GET", "/v1/disk/public/resources?public_key=k&path=%2F",
          {{"Authorization", "OAuth test-token"}, {"Accept", "application/json"}}, ""},
         true},
        {"public well formed", {"GET", "/v1/disk/public/resources?public_key=k&path=%2F", {{"Accept", "application/json"}}, ""},
         false},
        {"no route", {"GET", "/v1/disk/elsewhere", kSignedIn, ""}, true},
    };
    for (const auto& c : cases) {
        // form_faults() is read after handle(), so a new fake per case keeps one case's faults
        // from counting in the next.
        DiskFake fake;
        fake.handle(c.request);
        EXPECT_EQ(!fake.form_faults().empty(), c.faulty) << c.name;
    }
}

TEST(DiskFake, WrongTokenGetsTheServiceError) {
    DiskFake fake;
    auto headers = kSignedIn;
    // Just the value changes; names and order stay as in the well-formed case.
    headers[1].second = "OAuth other";
    const auto answer = fake.handle({"GET", "/v1/disk/resources?path=disk%3A%2F", headers, ""});
    EXPECT_EQ(answer.status, 401);
    EXPECT_NE(answer.body.find("UnauthorizedError"), std::string::npos);
}

}  // namespace
