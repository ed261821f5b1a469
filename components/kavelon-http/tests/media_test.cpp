/*
 * Tests media downloads: a link must be https, up to three redirects are followed, and the final
 * body is read under a byte cap. The redirect rules run against an in-memory transport that
 * records what it was asked for, and once against a loopback server to see how much of a redirect
 * body really goes out. The reading tests build a MediaDownload by hand and need no request. The
 * helpers that resolve a Location and clean a path are checked from tables.
 */
#include <kavelon_http/media.hpp>
#include <kavelon_http_testing/routing_transport.hpp>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace kavelon_http {
namespace {

using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::RoutingTransport;
using kavelon_http_testing::ScriptedReply;

// Answers by address from a script and records every request.
class ScriptedTransport final : public HttpTransport {
public:
    struct Answer {
        std::uint16_t status = 200;
        Headers headers;
        std::vector<std::string> chunks;
    };
    // Keys match as exact text, so a hit also proves how the client spelled the address.
    std::map<std::string, Answer> script;
    // Mutable because send_stream is const. Requests are recorded before the lookup, so an
    // unscripted address still counts as sent.
    mutable std::vector<HttpRequest> sent;

    // A media GET that took the buffered path would get this error instead of its scripted answer.
    std::expected<HttpResponse, TransportError> send(HttpRequest) const override {
        return std::unexpected(TransportError{"not used"});
    }
    std::expected<StreamingResponse, TransportError> send_stream(HttpRequest request) const override {
        sent.push_back(request);
        const auto it = script.find(request.url);
        if (it == script.end()) return std::unexpected(TransportError{"error sending request"});
        std::vector<Bytes> chunks;
        for (const auto& chunk : it->second.chunks) chunks.emplace_back(chunk.begin(), chunk.end());
        // The script is copied, not used up, so one URL can be answered again, as the second run
        // of the redirect test needs.
        return StreamingResponse(it->second.status, it->second.headers, ByteStream::from_chunks(std::move(chunks)));
    }
};

MediaDownload download_with(Headers headers, std::vector<std::string> chunks = {}) {
    std::vector<Bytes> bytes;
    for (const auto& chunk : chunks) bytes.emplace_back(chunk.begin(), chunk.end());
    return MediaDownload{StreamingResponse(200, std::move(headers), ByteStream::from_chunks(std::move(bytes))), 0};
}

TEST(MediaGet, RefusesAnythingButHttpsBeforeSending) {
    struct Case {
        std::string link;
        std::string message;
    };
    // The scheme quoted is the text before "://"; a link without one, such as dl.fake.test/a.jpg,
    // is quoted whole.
    const Case cases[] = {
        {"http://dl.fake.test/a.jpg", "медиа-ссылка должна использовать https (схема «http»)"},
        {"dl.fake.test/a.jpg", "медиа-ссылка должна использовать https (схема «dl.fake.test/a.jpg»)"},
        {"ftp://dl.fake.test/a", "медиа-ссылка должна использовать https (схема «ftp»)"},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        const auto result = media::send_media_get(transport, c.link);
        ASSERT_FALSE(result) << c.link;
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_TRUE(transport.sent.empty());
    }
    // The scheme is compared without regard to case, yet the link goes out as written: a lowered
    // one would miss the script key.
    ScriptedTransport upper;
    upper.script["HTTPS://dl.fake.test/a.jpg"] = {200, {}, {"jpeg"}};
    const auto accepted = media::send_media_get(upper, "HTTPS://dl.fake.test/a.jpg");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->redirects, 0U);
}

TEST(MediaGet, FollowsThreeRedirectsAndHandsTheFourthBack) {
    ScriptedTransport transport;
    transport.script["https://dl.fake.test/0"] = {302, {{"Location", "/1"}}, {"unread"}};
    transport.script["https://dl.fake.test/1"] = {301, {{"Location", "https://dl2.fake.test/2"}}, {}};
    transport.script["https://dl2.fake.test/2"] = {307, {{"location", "3"}}, {}};
    transport.script["https://dl2.fake.test/3"] = {200, {{"Content-Length", "4"}}, {"data"}};
    auto done = media::send_media_get(transport, "https://dl.fake.test/0");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->redirects, 3U);
    EXPECT_EQ(done->response.status, 200);
    ASSERT_EQ(transport.sent.size(), 4U);
    for (const auto& request : transport.sent) {
        EXPECT_EQ(request.method, HttpMethod::Get);
        EXPECT_TRUE(request.headers.empty());
        EXPECT_FALSE(request.body);
    }
    EXPECT_EQ(std::move(*done).read_capped(10).value(), (Bytes{'d', 'a', 't', 'a'}));

    // The same chain now ends in a redirect. Three have been followed by then, so the 308 comes
    // back as a successful result, not an error, and /4 is not requested.
    transport.sent.clear();
    transport.script["https://dl2.fake.test/3"] = {308, {{"Location", "/4"}}, {}};
    const auto fourth = media::send_media_get(transport, "https://dl.fake.test/0");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->redirects, 3U);
    EXPECT_EQ(fourth->response.status, 308);
    EXPECT_EQ(transport.sent.size(), 4U);
}

TEST(MediaGet, OtherStatusesAndUnusableLocationsAreFinal) {
    struct Case {
        std::uint16_t status;
        Headers headers;
    };
    // The first three codes are not followed even with a usable Location. The others have no
    // Location, a blank one, or one with an empty host, so the response itself is the result.
    const Case cases[] = {
        {304, {{"Location", "/next"}}}, {305, {{"Location", "/next"}}}, {306, {{"Location", "/next"}}},
        {302, {}},                      {303, {{"Location", "  "}}},      {301, {{"Location", "//"}}},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.script["https://dl.fake.test/a/b"] = {c.status, c.headers, {}};
        const auto result = media::send_media_get(transport, "https://dl.fake.test/a/b");
        ASSERT_TRUE(result) << c.status;
        EXPECT_EQ(result->response.status, c.status);
        EXPECT_EQ(result->redirects, 0U);
        EXPECT_EQ(transport.sent.size(), 1U);
    }
}

TEST(MediaGet, ARedirectToPlainHttpFailsAfterOneRequest) {
    ScriptedTransport transport;
    // The https rule covers redirect targets too: the one logged request is for /a, and /b is
    // refused before sending.
    transport.script["https://dl.fake.test/a"] = {302, {{"Location", "http://dl.fake.test/b"}}, {}};
    const auto result = media::send_media_get(transport, "https://dl.fake.test/a");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "медиа-ссылка должна использовать https (схема «http»)");
    EXPECT_EQ(transport.sent.size(), 1U);
}

TEST(MediaGet, FollowsRedirectsOnTheLoopbackServerWithoutReadingTheirBodies) {
    LoopbackServer server;
    ScriptedReply redirect = ScriptedReply::text(302, "", {{"Location", "https://dl2.fake.test/photo.jpg?sig=1"}});
    redirect.generated_bytes = 64ULL * 1024 * 1024;  // would take a while to read
    server.route("GET", "/dl/photo.jpg", redirect);
    server.route("GET", "/dl2/photo.jpg", ScriptedReply::text(200, "JPEGDATA"));
    const RoutingTransport transport(server.port());
    auto result = media::send_media_get(transport, "https://dl.fake.test/photo.jpg");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->redirects, 1U);
    const auto body = std::move(*result).read_capped(MAX_MEDIA_BYTES);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), "JPEGDATA");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1].target, "/dl2/photo.jpg?sig=1");
    // Less than the full 64 MiB was written, so the client dropped the redirect without draining
    // its body.
    EXPECT_LT(log[0].reply_body_written, redirect.generated_bytes);
}

TEST(MediaRead, RefusesDeclaredAndCountedBodiesOverTheCap) {
    struct Case {
        std::string name;
        Headers headers;
        std::vector<std::string> chunks;
        std::optional<std::string> error;
    };
    // The cap of 10 is inclusive. A declared 11 is refused with its size in the message; with no
    // length the bytes are counted, and 6 + 5 = 11 is over. A declared 3 passes the first check,
    // but 10 counted bytes plus "x" make 11, so the count holds whatever was declared. An empty
    // chunk does not end the body.
    const Case cases[] = {
        {"declared over", {{"Content-Length", "11"}}, {"01234567890"}, "файл объёмом 11 байт превышает лимит 10 байт"},
        {"declared exact", {{"Content-Length", "10"}}, {"01234", "56789"}, std::nullopt},
        {"chunked over", {}, {"012345", "67890"}, "файл превышает лимит 10 байт"},
        {"chunked exact", {}, {"012345", "", "6789"}, std::nullopt},
        {"lying length", {{"Content-Length", "3"}}, {"0123456789", "x"}, "файл превышает лимит 10 байт"},
    };
    for (const auto& c : cases) {
        auto result = download_with(c.headers, c.chunks).read_capped(10);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, *c.error) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(std::string(result->begin(), result->end()), "0123456789") << c.name;
        }
    }
    // One good byte, then an error: the transport's message comes through unchanged, and the byte
    // already read is not returned as a short body.
    int pulls = 0;
    MediaDownload broken{StreamingResponse(200, {}, ByteStream::from_function([&]() -> std::optional<StreamItem> {
                             if (++pulls == 1) return StreamItem(Bytes{'a'});
                             return StreamItem(std::unexpected(TransportError{"error decoding response body"}));
                         })),
                         0};
    const auto failed = std::move(broken).read_capped(10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "error decoding response body");
}

TEST(MediaRead, ContentLengthReadsOnlyPlainDecimals) {
    // Outer spaces and one leading plus are accepted. 18446744073709551615 is the largest 64-bit
    // value; one more gives nullopt instead of wrapping to 0.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {" 42 ", 42},
        {"+42", 42},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"4 2", std::nullopt},
        {"", std::nullopt},
        {"++4", std::nullopt},
        {"42x", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(download_with({{"Content-Length", value}}).content_length(), expected) << "'" << value << "'";
    }
    EXPECT_EQ(download_with({}).content_length(), std::nullopt);
    // Names match without regard to case and the first one wins, so the result is 7 and not 9.
    EXPECT_EQ(download_with({{"content-length", "7"}, {"Content-Length", "9"}}).content_length(), 7U);
}

TEST(ResolveLocation, FollowsTheReferenceRules) {
    // The base has a query and a fragment to show when each is dropped: a new path drops both,
    // while "#only" keeps the query.
    const std::string base = "https://h.test/a/c?x=1#frag";
    // For "../d" the directory /a/ loses one level, giving /d; further ".." steps stop at the
    // root. "a:b/c" counts as absolute, but "1a:b" starts with a digit and "./x:y" has a slash
    // before the colon, so both are paths. Locations with their own host keep their dot segments,
    // and the absolute one keeps its fragment too. A base without a scheme or host gives nullopt.
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {base, "/b", "https://h.test/b"},
        {base, "d", "https://h.test/a/d"},
        {base, "../d", "https://h.test/d"},
        {base, "../../../d", "https://h.test/d"},
        {base, "?new=2", "https://h.test/a/c?new=2"},
        {base, "?u=https://x.test/", "https://h.test/a/c?u=https://x.test/"},
        {base, "#only", "https://h.test/a/c?x=1"},
        {base, "", std::nullopt},
        {base, " \t ", std::nullopt},
        {base, "//", std::nullopt},
        {base, "//other.test/p/../q?z", "https://other.test/p/../q?z"},
        {base, "https://o.test/a/./b/../c#keep", "https://o.test/a/./b/../c#keep"},
        {base, "  /trimmed  ", "https://h.test/trimmed"},
        {base, "d?q#f", "https://h.test/a/d?q"},
        {base, "a:b/c", "a:b/c"},
        {base, "./x:y", "https://h.test/a/x:y"},
        {base, "1a:b", "https://h.test/a/1a:b"},
        {"https://h.test", "?q", "https://h.test/?q"},
        {"https://h.test", "#f", "https://h.test/"},
        {"https://h.test", "x", "https://h.test/x"},
        {"https://h.test?x=1", "y", "https://h.test/y"},
        {"h.test/a", "/b", std::nullopt},
        {"://h.test/a", "/b", std::nullopt},
        {"https:///a", "/b", std::nullopt},
        {"https://h.test/a//b/c", "d", "https://h.test/a//b/d"},
    };
    for (const auto& [from, location, expected] : cases) {
        EXPECT_EQ(media::resolve_location(from, location), expected) << from << " + '" << location << "'";
    }
}

TEST(ResolveLocation, RemovesDotSegmentsButKeepsEmptyOnes) {
    // "/a//b/./c/.." loses "." and then c, leaving "/a//b/": the empty segment between two slashes
    // is kept as a real one. Even an empty or relative path gives a result that starts with a
    // slash.
    const std::pair<std::string, std::string> cases[] = {
        {"/a//b/./c/..", "/a//b/"}, {"/..", "/"},         {"a/b", "/a/b"},     {"/a//photo.jpg", "/a//photo.jpg"},
        {"", "/"},                  {".", "/"},           {"/a/b/.", "/a/b/"}, {"/a/../../../d", "/d"},
        {"//x//", "//x//"},         {"/a/./b/", "/a/b/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(media::remove_dot_segments(path), expected) << path;
    EXPECT_EQ(BaseUrl::directory("noslash"), "/");
    EXPECT_EQ(BaseUrl::directory(""), "/");
    // The split is at the first question mark; later ones belong to the query.
    EXPECT_EQ(media::split_reference("p?q?r"), (std::pair<std::string_view, std::optional<std::string_view>>{"p", "q?r"}));
}

}  // namespace
}  // namespace kavelon_http
