/*
 * Pins down the small HTTP values that callers rely on: how a response finds its headers and
 * monitor link, how raw headers are collected, how requests compare and print, and how transport
 * errors read. The tests build their values in memory and send nothing over a network. Where a
 * transport is needed, BufferingTransport stands in and keeps the request that reached it, so a
 * test can look at what was sent or that nothing was.
 */
#include <kavelon_http/response.hpp>
#include <kavelon_http/transport.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_http {
namespace {

// Gives each string a Link header of its own, in the given order. Two strings therefore test
// repeated headers, while one string with a comma tests several links inside one value.
HttpResponse with_links(std::vector<std::string> links) {
    Headers headers;
    for (auto& link : links) headers.emplace_back("Link", std::move(link));
    return HttpResponse(202, std::move(headers), {});
}

TEST(MonitorUrl, ReadsTheMonitorLinkAsTheRulesSay) {
    struct Case {
        std::vector<std::string> links;
        std::optional<std::string> expected;
    };
    // The parameter name must be exactly "rel" with no space before '=', while its value may be in
    // any case and wrapped in quotes, even doubled ones. Commas split first, also inside the angle
    // brackets, so "?x=1,2" yields no link. Within one part the last target before the parameter
    // wins, an empty target is still a result, and spaces inside the brackets are kept. A monitor
    // link in a second Link header is not found.
    const Case cases[] = {
        {{"<https://a/op/1>; rel=monitor"}, "https://a/op/1"},
        {{"<https://a/op/1>; rel=\"monitor\""}, "https://a/op/1"},
        {{"<https://a/op/1>; rel=\"\"MoNiToR\"\""}, "https://a/op/1"},
        {{"<https://a/p/2>; rel=next, <https://a/op/3>; rel=monitor"}, "https://a/op/3"},
        {{"<https://a/op/1>; REL=monitor"}, std::nullopt},
        {{"<https://a/op/1>; rel =monitor"}, std::nullopt},
        {{"<https://a/op/1>; rel=\"monitor next\""}, std::nullopt},
        {{"<https://a/first>; <https://a/second>; rel=monitor"}, "https://a/second"},
        {{"<>; rel=monitor"}, ""},
        {{"<https://a/op?x=1,2>; rel=monitor"}, std::nullopt},
        {{"<https://a/p/2>; rel=next", "<https://a/op/3>; rel=monitor"}, std::nullopt},
        {{}, std::nullopt},
        {{"< https://a/op/1 >;rel=monitor"}, " https://a/op/1 "},
    };
    for (const auto& c : cases) {
        // All cases share this line, so the joined links are what tells a failing one apart.
        EXPECT_EQ(with_links(c.links).monitor_url(), c.expected) << fmt::format("{}", fmt::join(c.links, " | "));
    }
}

TEST(MonitorUrl, ANonAsciiLinkValueWasStoredEmptySoNothingIsFound) {
    const Headers collected = collect_headers({{"link", "<https://a/\xd0\xbf>; rel=monitor"}});
    const HttpResponse response(202, collected, {});
    // The header must be present but empty; otherwise the missing link below could just mean that
    // the header was dropped.
    ASSERT_EQ(response.header("Link"), "");
    EXPECT_EQ(response.monitor_url(), std::nullopt);
}

TEST(CollectHeaders, GroupsInterleavedNamesInOrderOfFirstAppearance) {
    // The tab and the two bytes above ASCII are here on purpose: the tab survives collection,
    // while the other value is stored empty.
    const Headers collected = collect_headers({{"set-cookie", "a=1"},
                                               {"content-type", "text/plain"},
                                               {"Set-Cookie", "b=2"},
                                               {"x-bin", "caf\xc3\xa9"},
                                               {"content-type", "again\tok"}});
    // "b=2" moves up beside "a=1" because its name was seen first, ahead of content-type. Names
    // compare without regard to case, and within a group the values keep their arrival order.
    const Headers expected = {{"set-cookie", "a=1"},
                              {"set-cookie", "b=2"},
                              {"content-type", "text/plain"},
                              {"content-type", "again\tok"},
                              {"x-bin", ""}};
    EXPECT_EQ(collected, expected);
}

TEST(ResponseHeaders, MixedCaseLookupFindsTheFirstOfTwoLowerCasedPairs) {
    // Both names are lower-cased when the response is built, yet the pairs are not merged, so the
    // lookup has to choose and takes the earlier value, 10.
    const HttpResponse response(200, {{"Content-Length", "10"}, {"CONTENT-LENGTH", "20"}}, {});
    EXPECT_EQ(response.headers[0].first, "content-length");
    EXPECT_EQ(response.headers[1].first, "content-length");
    EXPECT_EQ(response.header("cOnTeNt-LeNgTh"), "10");
    EXPECT_EQ(response.header("content-type"), std::nullopt);
    // Only A to Z fold: a non-ASCII name in another case is another name.
    const HttpResponse cyrillic(200, {{"\xd0\x98", "v"}}, {});
    EXPECT_EQ(cyrillic.header("\xd0\xb8"), std::nullopt);
}

TEST(Request, AbsentAndEmptyBodiesDifferAndRepeatedHeadersStayInOrder) {
    HttpRequest none(HttpMethod::Put, "https://h/x");
    HttpRequest empty(HttpMethod::Put, "https://h/x");
    // A body that is set but has no bytes is not the same as no body at all, and equality must see
    // the difference.
    empty.body = Bytes{};
    EXPECT_NE(none, empty);
    const auto request = HttpRequest(HttpMethod::Get, "https://h/").header("X", "1").header("X", std::string("2"));
    EXPECT_EQ(request.headers, (Headers{{"X", "1"}, {"X", "2"}}));
    EXPECT_FALSE(is_idempotent(HttpMethod::Post));
    EXPECT_TRUE(is_idempotent(HttpMethod::Delete));
}

TEST(Request, PrintedFormsHideAuthorizationAndBodies) {
    auto request = HttpRequest(HttpMethod::Post, "https://oauth.example.test/token")
                       .header("authorization", "OAuth secret-token")
                       .header("AUTHORIZATION", "OAuth other-token")
                       .header("Accept", "application/json");
    // The bytes spell "client_secret=x", so the search below would find them if a printed form
    // showed the body as text.
    request.body = Bytes{'c', 'l', 'i', 'e', 'n', 't', '_', 's', 'e', 'c', 'r', 'e', 't', '=', 'x'};
    // The debug string and the fmt form are checked alike, and both authorization spellings must
    // be hidden.
    for (const std::string& text : {request.debug_string(), fmt::format("{}", request)}) {
        EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;
        EXPECT_EQ(text.find("other-token"), std::string::npos) << text;
        EXPECT_EQ(text.find("client_secret"), std::string::npos) << text;
        // The marker and the Accept value must still appear, so printing nothing at all would not
        // pass.
        EXPECT_NE(text.find("<redacted>"), std::string::npos) << text;
        EXPECT_NE(text.find("application/json"), std::string::npos) << text;
    }
}

TEST(TransportErrorForms, DisplayIsTheMessageAndDebugQuotesIt) {
    const TransportError error{"say \"no\"\\"};
    EXPECT_EQ(fmt::format("{}", error), "say \"no\"\\");
    EXPECT_EQ(error.debug_string(), R"(TransportError { message: "say \"no\"\\" })");
}

// The transport's own texts are told in the user's language, limits with
// their numbers; anything else, and the message itself, stays as it is.
TEST(TransportError, DisplayTextSpeaksTheThreadLanguage) {
    struct Case {
        std::string_view message;
        std::string_view ru;
        std::string_view en;
    };
    // English regroups the numbers, so 8388608 becomes 8,388,608, while the Russian text repeats
    // the message digit for digit. The last row is not one of the transport's own texts and reads
    // the same in both languages.
    const Case cases[] = {
        {"error sending request", "не удалось отправить запрос", "the request could not be sent"},
        {"builder error", "не удалось составить запрос", "the request could not be built"},
        {"error decoding response body", "ответ оборвался", "the answer broke off"},
        {"ответ превышает лимит 8388608 байт", "ответ превышает лимит 8388608 байт",
         "the answer exceeds the limit of 8,388,608 bytes"},
        {"файл объёмом 268435457 байт превышает лимит 268435456 байт",
         "файл объёмом 268435457 байт превышает лимит 268435456 байт",
         "the file of 268,435,457 bytes exceeds the limit of 268,435,456 bytes"},
        {"медиа-ссылка должна использовать https (схема «http»)", "медиа-ссылка должна использовать https (схема «http»)",
         "a media link must use https (scheme “http”)"},
        {"No such file or directory", "No such file or directory", "No such file or directory"},
    };
    for (const Case& c : cases) {
        // One error object is read in both languages, which shows that the text is formed at the
        // time of reading and not when the error is made.
        const TransportError error{std::string(c.message)};
        {
            const i18n::ScopedLang in(i18n::Lang::Ru);
            EXPECT_EQ(error.display_text(), c.ru);
        }
        const i18n::ScopedLang in(i18n::Lang::En);
        EXPECT_EQ(error.display_text(), c.en);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(fmt::format("{}", error), c.message) << "the log keeps the message";
    }
}

// Overrides just the two plain send calls, so send_body_stream runs the inherited default, which
// is what the stream test is after.
class BufferingTransport final : public HttpTransport {
public:
    // Mutable because send is const. An empty value means that send was not reached since the last
    // reset.
    mutable std::optional<HttpRequest> seen;
    std::expected<HttpResponse, TransportError> send(HttpRequest request) const override {
        seen = std::move(request);
        return HttpResponse(200, {}, {});
    }
    std::expected<StreamingResponse, TransportError> send_stream(HttpRequest) const override {
        return std::unexpected(TransportError{"unused"});
    }
};

TEST(DefaultBodyStream, PullsTheWholeStreamIntoTheBodyOrStopsAtAnError) {
    BufferingTransport transport;
    auto request = HttpRequest(HttpMethod::Put, "https://h/u");
    request.body = Bytes{'o', 'l', 'd'};
    // The old body must be replaced, not extended, and the empty chunk in the middle must not be
    // taken for the end of the stream: the result is "abc".
    ASSERT_TRUE(transport.send_body_stream(request, ByteStream::from_chunks({{'a', 'b'}, {}, {'c'}})));
    EXPECT_EQ(transport.seen->body, (Bytes{'a', 'b', 'c'}));

    // Without this reset the request from the first half would still be here and the last check
    // would fail.
    transport.seen.reset();
    int pulls = 0;
    // The first pull gives one good chunk and later pulls give an error, never an end of stream,
    // so the reader has to stop at the error by itself.
    auto failing = ByteStream::from_function([&]() -> std::optional<StreamItem> {
        ++pulls;
        if (pulls == 1) return StreamItem(Bytes{'a'});
        return StreamItem(std::unexpected(TransportError{"source broke"}));
    });
    const auto result = transport.send_body_stream(request, std::move(failing));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "source broke");
    // The chunk read before the error must not go out as a shortened body.
    EXPECT_FALSE(transport.seen);
}

TEST(SharedHandle, ForwardsToTheSharedTransport) {
    // The test keeps its own pointer to the inner transport so that it can read what arrived
    // through the handle.
    auto inner = std::make_shared<BufferingTransport>();
    const SharedTransport shared(inner);
    ASSERT_TRUE(shared.send(HttpRequest(HttpMethod::Delete, "https://h/d")));
    EXPECT_EQ(inner->seen->method, HttpMethod::Delete);
}

}  // namespace
}  // namespace kavelon_http
