// The LAN server's bearer endpoints and the WebDAV share, answered to curl.

#include <gtest/gtest.h>

#include <poll.h>

#include "kavelon_base/sha256.hpp"
#include "kavelon_delivery/pairing.hpp"
#include "kavelon_delivery/server/responses.hpp"
#include "lan_server.hpp"

namespace kavelon_delivery {
namespace {

using testing::LanServer;
using testing::Reply;
using testing::entry;
using kavelon_base::shell_quoted;

const std::vector<std::string> kSecurity = {"content-security-policy", "x-content-type-options", "referrer-policy",
                                            "x-frame-options", "cache-control"};

// The values are compared whole, so a missing header or an added directive fails. EXPECT is used
// throughout, so one bad answer reports each header that is wrong.
void expect_security_headers(const Reply& r) {
    EXPECT_EQ(r.header("content-security-policy"),
              "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
              "img-src 'self' data: blob:; form-action 'self'; base-uri 'none'; frame-ancestors 'none'")
        << r.head;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
    EXPECT_EQ(r.header("x-frame-options"), "DENY");
    EXPECT_EQ(r.header("cache-control"), "no-store");
}

// Each entry serves a different check: a1 has a round length for range arithmetic, b2 has
// characters that HTML, XML and URLs must escape, c1 has a name outside ASCII, and z0 has no bytes
// at all. The tests rely on these ids, sizes and this order.
std::vector<ManifestEntry> photos() {
    auto cyr = entry("c1", "фото 1.jpg", 300);
    return {entry("a1", "IMG_0001.JPG", 10000), entry("b2", "b&w <2>.png", 100, "image/png"), cyr,
            entry("z0", "empty.jpg", 0)};
}

// Reads the content through the session's reader rather than over HTTP, which gives the tests
// something independent to compare an answer with. A read error makes value() throw instead of
// yielding a short string.
std::string bytes_of(LanServer& s, const std::string& id) {
    auto r = s.reader->open_range(DeliveryId(id), 0, s.session->find(id)->size);
    std::string out;
    while (auto item = (*r)->next()) out.append(item->value().begin(), item->value().end());
    return out;
}

TEST(LanServer, SecurityHeadersOnEveryKindOfAnswer) {
    LanServer s(photos());
    struct Case {
        std::string args;
        std::string path;
        int status;
    };
    // The cases cover a plain success, an unknown path, a wrong method, a missing token and the
    // HTML page, so error answers are held to the same headers as good ones.
    const Case cases[] = {{"", "/healthz", 200}, {"", "/nothing/here", 404}, {"-X POST", "/healthz", 405},
                          {"", "/manifest", 401}, {"", "/", 200}};
    for (const auto& c : cases) {
        const Reply r = s.curl(c.args, c.path);
        EXPECT_EQ(r.status, c.status) << c.path << r.errors;
        expect_security_headers(r);
    }
    const Reply health = s.curl("", "/healthz");
    EXPECT_EQ(health.body, "ok");
    EXPECT_EQ(health.header("content-type"), "text/plain; charset=utf-8");
}

TEST(LanServer, PairingAnswersJsonInMemberOrderOrThePage) {
    LanServer s(photos());
    const std::string link = s.server->link();
    // The 6 skips the length of "token=", and the token runs to the end of the link.
    const std::string token = link.substr(link.find("token=") + 6);
    EXPECT_EQ(s.server->fingerprint(), fingerprint_of(token));

    // Neither a wrong token nor a doubled one uses up the pairing: the correct request further
    // down still succeeds. Repeating the parameter is refused even though both values are right.
    EXPECT_EQ(s.curl("", "/pair?token=wrong").status, 401);
    EXPECT_EQ(s.curl("", "/pair?token=" + token + "&token=" + token).status, 400);
    // The device parameter is two encoded blanks. It still takes precedence over name, and being
    // blank it ends as "browser" rather than "Pixel".
    const Reply r = s.curl("", "/pair?token=" + token + "&device=%20%20&name=Pixel");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json");
    // The key with its quotes and colon is 16 characters long and must start at index 1, right
    // after the opening brace. The token is the next 43 characters; comparing everything after it
    // exactly also proves that length and the order of the members.
    const auto at = r.body.find("\"access_token\":\"");
    ASSERT_EQ(at, 1u) << r.body;
    const std::string access = r.body.substr(at + 16, 43);
    EXPECT_EQ(r.body.substr(at + 16 + 43),
              "\",\"fingerprint\":\"" + s.server->fingerprint() + "\",\"device\":\"browser\",\"manifest\":" +
                  s.session->manifest()->to_json() + "}");
    EXPECT_EQ(s.session->view(*s.clock).device, "browser");
    // The pairing token pairs once.
    EXPECT_EQ(s.curl("", "/pair?token=" + token).status, 401);

    struct Auth {
        std::string header;
        int status;
    };
    // The scheme is matched with its case and exactly one space. The last case shows that the
    // pairing token does not serve as an access token.
    for (const Auth& a : {Auth{"Bearer " + access, 200}, Auth{"bearer " + access, 401}, Auth{"Bearer" + access, 401},
                          Auth{"Bearer  " + access, 401}, Auth{"Bearer ", 401}, Auth{"Bearer " + token, 401}}) {
        EXPECT_EQ(s.curl("-H " + shell_quoted("Authorization: " + a.header), "/manifest").status, a.status)
            << a.header;
    }
    const Reply m = s.curl("-H " + shell_quoted("Authorization: Bearer " + access), "/manifest");
    EXPECT_EQ(m.body, "{\"session\":" + s.session->view(*s.clock).to_json() +
                          ",\"manifest\":" + s.session->manifest()->to_json() + "}");
}

TEST(LanServer, PairingFromABrowserGetsTheTransferPage) {
    LanServer s(photos());
    // The Accept header is what selects the page; the same path without it answered JSON in the
    // test above. With no device parameter, name supplies the device.
    const Reply r = s.curl("-H 'Accept: text/html,application/xhtml+xml'",
                           "/pair?token=" + s.session->pairing_token() + "&name=Safari");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(r.body.find("<strong>" + s.server->fingerprint() + "</strong>"), std::string::npos);
    EXPECT_EQ(s.session->view(*s.clock).device, "Safari");
}

TEST(LanServer, FilesWholePartialAndRefused) {
    LanServer s(photos());
    s.pair();
    const std::string content = bytes_of(s, "a1");
    const Reply whole = s.curl(s.bearer(), "/files/a1");
    ASSERT_EQ(whole.status, 200) << whole.errors;
    EXPECT_EQ(whole.body, content);
    const std::vector<std::string> order = {"content-type", "accept-ranges", "content-length", "content-disposition"};
    // Just the first four header names are compared, in order. If there were fewer, resize would
    // add empty names and the comparison would fail.
    auto names = whole.names();
    names.resize(4);
    EXPECT_EQ(names, order) << whole.head;
    EXPECT_EQ(whole.header("content-disposition"),
              "inline; filename=\"IMG_0001.JPG\"; filename*=UTF-8''IMG_0001.JPG");

    struct Case {
        std::string range;
        int status;
        std::uint64_t start, end;
        std::string disposition;
    };
    // Here end is one past the last byte, while the header's end is inclusive: bytes=10-19 becomes
    // 10 to 20, ten bytes. The suffix -100 starts at 10000 - 100 = 9900, and an end of 99999 is
    // cut to the length. A range that spans the whole file is still a 206, but it stays inline
    // like a whole download.
    const Case cases[] = {
        {"bytes=10-19", 206, 10, 20, "attachment"},
        {"bytes=-100", 206, 9900, 10000, "attachment"},
        {"bytes=0-", 206, 0, 10000, "inline"},
        {"bytes=9990-99999", 206, 9990, 10000, "attachment"},
    };
    for (const auto& c : cases) {
        const Reply r = s.curl(s.bearer() + "-H " + shell_quoted("Range: " + c.range), "/files/a1");
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.body, content.substr(c.start, c.end - c.start)) << c.range;
        EXPECT_EQ(r.header("content-range"),
                  "bytes " + std::to_string(c.start) + "-" + std::to_string(c.end - 1) + "/10000");
        EXPECT_TRUE(r.header("content-disposition")->starts_with(c.disposition));
    }
    // The last byte is number 9999, so a start of 10000 is just past the end. The answer names the
    // real length for the client to correct itself.
    const Reply past = s.curl(s.bearer() + "-H 'Range: bytes=10000-'", "/files/a1");
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(past.header("content-range"), "bytes */10000");
    EXPECT_EQ(past.body, R"({"error":"range not satisfiable for length 10000"})");
    // Several ranges in one request are refused as a bad request rather than answered in part.
    EXPECT_EQ(s.curl(s.bearer() + "-H 'Range: bytes=0-1,5-6'", "/files/a1").status, 400);
    // An empty file has no byte 0, so even the smallest range cannot be met, while a plain
    // download of it succeeds with length 0.
    EXPECT_EQ(s.curl(s.bearer() + "-H 'Range: bytes=0-0'", "/files/z0").status, 416);
    const Reply empty = s.curl(s.bearer(), "/files/z0");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("content-length"), "0");
    EXPECT_EQ(s.curl(s.bearer(), "/files/nope").status, 404);
    // The token is checked before the id is looked up: the same unknown id gives 404 with a token
    // and 401 without one, so a stranger learns nothing about which ids exist.
    EXPECT_EQ(s.curl("", "/files/nope").status, 401);

    // The plain filename gets one underscore per character, not per byte: four Cyrillic letters
    // take eight bytes but give "____". The filename* form keeps the real name by percent-encoding
    // each UTF-8 byte.
    const Reply cyr = s.curl(s.bearer(), "/files/c1");
    EXPECT_EQ(cyr.header("content-disposition"),
              "inline; filename=\"____ 1.jpg\"; filename*=UTF-8''%D1%84%D0%BE%D1%82%D0%BE%201.jpg");
}

TEST(LanServer, HeadWithARangeTakesNoSlotAndLeavesTheItemReady) {
    // With no parallel downloads allowed, a request that needs a slot must be refused, so the 206
    // below can only come from a path that takes none.
    LanServer s(photos(), LanServer::options([](auto& o) { o.limits.max_parallel = 0; }));
    s.pair();
    const Reply r = s.curl(s.bearer() + "-I -H 'Range: bytes=5-9'", "/files/b2");
    EXPECT_EQ(r.status, 206);
    // Bytes 5 to 9 inclusive are five bytes; the headers describe the range although no body is
    // sent and the reader is not opened.
    EXPECT_EQ(r.header("content-length"), "5");
    EXPECT_EQ(r.header("content-range"), "bytes 5-9/100");
    EXPECT_EQ(s.session->queue_lock()->get("b2")->status, DeliveryStatus::Ready);
    EXPECT_EQ(s.reader->opens(), 0);
    // The control case: a GET of the same item does need a slot and meets the limit.
    const Reply busy = s.curl(s.bearer(), "/files/b2");
    EXPECT_EQ(busy.status, 429);
    EXPECT_EQ(busy.body, R"({"error":"delivery server error: busy"})");
    expect_security_headers(busy);
}

TEST(LanServer, AckCancelAndRevoke) {
    LanServer s(photos());
    s.pair();
    // Without this header curl labels the body as a web form, which is what the first request is
    // refused for. The second has the right type and gets as far as the missing token.
    const std::string json = "-H 'Content-Type: application/json' ";
    // The body is looked at before the token.
    EXPECT_EQ(s.curl("-X POST --data-binary '{\"id\":\"a1\"}'", "/ack").status, 415);
    EXPECT_EQ(s.curl(json + "--data-binary '{\"id\":\"a1\"}'", "/ack").status, 401);
    struct Case {
        std::string body;
        int status;
    };
    // 422 means valid JSON of the wrong shape, such as a doubled id, a number as id or a list of
    // two; 400 means the body is not JSON at all, which includes an empty one.
    const Case cases[] = {
        {R"({"id":"a1"})", 409},  // still ready: never downloaded
        {R"({"id":"nope"})", 404},
        {R"({"id":"a1","id":"a1"})", 422},
        {R"({"id":5})", 422},
        {R"({"other":1})", 422},
        {R"(["a1","b2"])", 422},
        {R"({"id":)", 400},
        {"", 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.curl(s.bearer() + json + "--data-binary " + shell_quoted(c.body), "/ack").status, c.status)
            << c.body;
    }
    // The same ack was refused with 409 while a1 was still ready; a complete download is what
    // makes it acceptable. This time the id is sent as a list of one, the other accepted form.
    ASSERT_EQ(s.curl(s.bearer(), "/files/a1").status, 200);
    EXPECT_EQ(s.curl(s.bearer() + json + "--data-binary '[\"a1\"]'", "/ack").status, 204);
    EXPECT_EQ(s.session->queue_lock()->get("a1")->status, DeliveryStatus::Delivered);
    EXPECT_EQ(s.curl(s.bearer(), "/files/a1").status, 404);
    // Once delivered, the content can no longer be fetched, but HEAD still describes it.
    EXPECT_EQ(s.curl(s.bearer() + "-I", "/files/a1").status, 200);
    // An unknown member beside the id is ignored, and an item that was never downloaded can be
    // cancelled.
    EXPECT_EQ(s.curl(s.bearer() + json + "--data-binary '{\"id\":\"b2\",\"x\":[1]}'", "/cancel").status, 204);
    EXPECT_EQ(s.session->queue_lock()->get("b2")->status, DeliveryStatus::Cancelled);

    // This body is well-formed and names a real id, so its size is the one reason to refuse it.
    const std::string big = "{\"id\":\"a1\",\"pad\":\"" + std::string(70'000, 'x') + "\"}";
    std::ofstream(s.dir.path() / "big.json") << big;
    EXPECT_EQ(s.curl(s.bearer() + json + "--data-binary @" + shell_quoted(s.dir.path() / "big.json"), "/ack").status,
              413);
    // One byte over 64 KiB (65,536). Blanks alone are not JSON, so 413 instead of 400 shows that
    // the size is judged before the body is parsed.
    std::ofstream(s.dir.path() / "over.json") << std::string(65'537, ' ');
    EXPECT_EQ(s.curl(s.bearer() + json + "--data-binary @" + shell_quoted(s.dir.path() / "over.json"), "/ack").status,
              413);

    EXPECT_EQ(s.curl(s.bearer() + "-X POST", "/revoke").status, 204);
    // The token was valid a moment ago, so the client is told that the session is gone, not that
    // it is unauthorised.
    const Reply gone = s.curl(s.bearer(), "/manifest");
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.body, R"({"error":"delivery session revoked"})");
}

// A finish the object's state does not allow is the client's mistake: it
// is told what the object is, and the queue stays as it was.
TEST(LanServer, AFinishTheObjectDoesNotAllowIsAConflict) {
    LanServer s(photos());
    s.pair();
    {
        // The lock lives in this inner block so that it is released before the first request; a
        // handler that needs the queue would otherwise wait for the test, which is itself waiting
        // for the answer.
        auto queue = s.session->queue_lock();
        for (auto& item : queue->items) {
            if (item.id.str() == "b2") item.status = DeliveryStatus::Failed;
        }
    }
    // Cancelling a Ready item is absent here because that change is allowed.
    const struct {
        std::string path, id;
        DeliveryStatus stays;
        std::string body;
    } cases[] = {
        {"/ack", "a1", DeliveryStatus::Ready,
         R"({"error":"delivery object is Ready and cannot become Delivered"})"},
        {"/ack", "b2", DeliveryStatus::Failed,
         R"({"error":"delivery object is Failed and cannot become Delivered"})"},
        {"/cancel", "b2", DeliveryStatus::Failed,
         R"({"error":"delivery object is Failed and cannot become Cancelled"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.id);
        const Reply r = s.curl(
            s.bearer() + "-H 'Content-Type: application/json' --data-binary '{\"id\":\"" + c.id + "\"}'",
            c.path);
        EXPECT_EQ(r.status, 409);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("content-type"), "application/json");
        expect_security_headers(r);
        // The item is copied and the lock dropped at the end of the statement. An attempts count
        // of 0 shows that a refused finish leaves no trace on the item.
        const DeliveryItem item = *s.session->queue_lock()->get(c.id);
        EXPECT_EQ(item.status, c.stays);
        EXPECT_EQ(item.attempts, 0u);
    }
}

TEST(LanServer, ZipStreamsEveryEntryUnderTheClocksName) {
    LanServer s(photos());
    s.pair();
    // One item is downloaded and acknowledged first, to show that the archive still holds it
    // although its own download would now be refused.
    ASSERT_EQ(s.curl(s.bearer(), "/files/a1").status, 200);
    ASSERT_TRUE(s.session->ack("a1"));
    const Reply head = s.curl(s.bearer() + "-I", "/zip");
    EXPECT_EQ(head.status, 200);
    // The name comes from the session's clock, which stands at Unix time 1,700,000,000: 2023-11-14
    // 22:13:20 in UTC.
    EXPECT_EQ(head.header("content-disposition"), "attachment; filename=\"kavelon-2023-11-14_22-13-20.zip\"");
    const Reply r = s.curl(s.bearer(), "/zip");
    ASSERT_EQ(r.status, 200) << r.errors;
    EXPECT_EQ(r.header("content-type"), "application/zip");
    // The archive is produced while it is sent, so no length is announced.
    EXPECT_EQ(r.header("content-length"), std::nullopt);
    const auto zip = s.dir.path() / "all.zip";
    std::filesystem::copy_file(s.dir.path() / "body", zip);
    const auto test = kavelon_base::run_tool("unzip -t " + shell_quoted(zip));
    EXPECT_EQ(test.status, 0) << test.output;
    // The members follow the manifest's order and keep their real names, with none of the
    // underscores used in download headers.
    const auto info = kavelon_base::run_tool("zipinfo -1 " + shell_quoted(zip));
    EXPECT_EQ(info.output, "IMG_0001.JPG\nb&w <2>.png\nфото 1.jpg\nempty.jpg\n");
    const auto verbose = kavelon_base::run_tool("zipinfo -v " + shell_quoted(zip));
    EXPECT_NE(verbose.output.find("compression method:                             none (stored)"),
              std::string::npos);
    // The extended header puts a member's checksum and sizes after its data, so the stream need
    // not know them before the content has been read.
    EXPECT_NE(verbose.output.find("extended local header:                          yes"), std::string::npos);
    const auto piped = kavelon_base::run_tool("unzip -p " + shell_quoted(zip) + " IMG_0001.JPG");
    EXPECT_EQ(piped.output, bytes_of(s, "a1"));
    // Fetching the archive does not count as downloading its members: b2 is as ready as before.
    EXPECT_EQ(s.session->queue_lock()->get("b2")->status, DeliveryStatus::Ready);
}

TEST(LanServer, HostTextAndWebdavAddress) {
    struct Case {
        std::optional<std::string> host;
        std::string base;
    };
    // Trailing slashes are dropped, however many, and without a host the bound address is used.
    // The host changes the text of the links; the port is still read from the running server.
    for (const Case& c : {Case{"127.0.0.1//", "http://127.0.0.1:"}, Case{std::nullopt, "http://127.0.0.1:"},
                          Case{"kavelon.local/", "http://kavelon.local:"}}) {
        LanServer s(photos(), LanServer::options([&](auto& o) { o.host = c.host; }));
        const std::string port = std::to_string(s.server->local_addr().port());
        EXPECT_EQ(s.server->link(), c.base + port + "/pair?token=" + s.session->pairing_token());
        EXPECT_EQ(s.server->webdav_url(), c.base + port + "/dav");
        EXPECT_EQ(s.server->webdav_password(), s.session->webdav_password());
        // The smallest QR symbol is 21 modules wide, so anything above 20 is a real code.
        EXPECT_GT(s.server->qr().width, 20u);
    }
}

// printf adds no newline, which would otherwise be encoded as part of the password, and -w0 stops
// base64 from breaking a long result over several lines of a header.
std::string basic(std::string_view user_password) {
    std::string out;
    const auto b64 = kavelon_base::run_tool("printf '%s' " + shell_quoted(std::string(user_password)) + " | base64 -w0");
    return b64.output;
}

TEST(LanServer, WebdavAuthorisation) {
    LanServer s(photos());
    const std::string pw = s.session->webdav_password();
    const Reply none = s.curl("-X OPTIONS", "/dav");
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.header("www-authenticate"), "Basic realm=\"Kavelon\"");
    EXPECT_EQ(none.body, R"({"error":"pairing token rejected"})");
    std::string unpadded = basic("ab:" + pw);
    while (unpadded.back() == '=') unpadded.pop_back();
    struct Case {
        std::string header;
        int status;
    };
    // The user name does not matter and may be empty, and extra blanks around the credentials are
    // accepted here, unlike for Bearer. The name ends at the first colon, so "a:b:" before the
    // password makes the password start with "b:" and fail.
    const Case cases[] = {
        {"Basic " + basic("anyone:" + pw), 204},
        {"Basic " + basic(":" + pw), 204},
        {"Basic   " + basic("x:" + pw) + "  ", 204},
        {"basic " + basic("anyone:" + pw), 401},
        {"Basic " + unpadded, 401},
        {"Basic " + basic(pw), 401},
        {"Basic " + basic("a:b:" + pw), 401},
        {"Basic " + basic("anyone:" + pw + "x"), 401},
        {"Bearer " + pw, 401},
    };
    // If the encoding had needed no padding, the unpadded case would be an ordinary valid header
    // and its 401 could not be expected.
    ASSERT_NE(unpadded.size() % 4, 0u);
    for (const auto& c : cases) {
        const Reply r = s.curl("-X OPTIONS -H " + shell_quoted("Authorization: " + c.header), "/dav/");
        EXPECT_EQ(r.status, c.status) << c.header;
        if (c.status == 204) {
            EXPECT_EQ(r.header("dav"), "1");
            EXPECT_EQ(r.header("allow"), "OPTIONS, GET, HEAD, PROPFIND");
        }
    }
}

TEST(LanServer, WebdavPasswordWithAColonIsComparedWhole) {
    LanServer s(photos());
    // The session's password has no colon; one with a colon before it is a
    // different password.
    const std::string pw = s.session->webdav_password();
    EXPECT_EQ(s.curl("-u " + shell_quoted("u:" + pw.substr(0, 10) + ":" + pw.substr(10)), "/dav").status, 401);
    // The control case: the same password without the inserted colon is accepted.
    EXPECT_EQ(s.curl("-u " + shell_quoted("u:" + pw), "/dav").status, 200);
}

TEST(LanServer, WebdavListingPropfindAndRefusals) {
    LanServer s(photos());
    const std::string auth = "-u " + shell_quoted("me:" + s.session->webdav_password()) + " ";
    // The same instant as the session's clock, so the collection's modification time can be
    // compared as exact text.
    const std::string created = server::responses::http_date(1'700'000'000);
    // Depth 0 describes the collection alone, with no members. Its address is given with a
    // trailing slash even though the request had none.
    const Reply depth0 = s.curl(auth + "-X PROPFIND -H 'Depth: 0'", "/dav");
    EXPECT_EQ(depth0.status, 207);
    EXPECT_EQ(depth0.header("content-type"), "application/xml; charset=utf-8");
    EXPECT_EQ(depth0.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/"
              "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype><D:getcontentlength>0"
              "</D:getcontentlength><D:getlastmodified>" +
                  created +
                  "</D:getlastmodified><D:displayname>dav</D:displayname></D:prop><D:status>HTTP/1.1 200 OK"
                  "</D:status></D:propstat></D:response></D:multistatus>");
    // One name needs two escapes: percent-encoding in the address, where & becomes %26, and XML
    // entities in the display name, where it becomes &amp;.
    const Reply depth1 = s.curl(auth + "-X PROPFIND -H 'Depth: 1'", "/dav/");
    EXPECT_NE(depth1.body.find("<D:href>/dav/b%26w%20%3C2%3E.png</D:href>"), std::string::npos);
    EXPECT_NE(depth1.body.find("<D:displayname>b&amp;w &lt;2&gt;.png</D:displayname>"), std::string::npos);
    const Reply entry = s.curl(auth + "-X PROPFIND", "/dav/b%26w%20%3C2%3E.png");
    EXPECT_EQ(entry.status, 207);
    EXPECT_NE(entry.body.find("<D:getcontentlength>100</D:getcontentlength>"), std::string::npos);
    EXPECT_EQ(s.curl(auth + "-X PROPFIND", "/dav/missing.jpg").status, 404);
    // The share is flat, so a path with a further level finds nothing.
    EXPECT_EQ(s.curl(auth, "/dav/a/b").status, 404);
    const Reply list = s.curl(auth, "/dav");
    EXPECT_NE(list.body.find("<li><a href=\"/dav/b%26w%20%3C2%3E.png\">b&amp;w &lt;2&gt;.png</a> <small>100 B</small></li>"),
              std::string::npos);
    // Method names are case-sensitive in HTTP, so "get" is refused like the writing methods.
    // Without a password the same requests give 401, so the login is checked before the method.
    for (const char* m : {"PUT", "DELETE", "MKCOL", "MOVE", "COPY", "PROPPATCH", "LOCK", "POST", "get"}) {
        const Reply r = s.curl(auth + "-X " + m, "/dav/IMG_0001.JPG");
        EXPECT_EQ(r.status, 405) << m;
        EXPECT_EQ(r.body, "read-only\n");
        EXPECT_EQ(r.header("content-length"), "10");
        EXPECT_EQ(s.curl(std::string("-X ") + m, "/dav/IMG_0001.JPG").status, 401) << m;
    }
    // Bytes 1 to 3 are three bytes. After such a partial read the item stands at Transferring.
    const Reply ranged = s.curl(auth + "-H 'Range: bytes=1-3'", "/dav/IMG_0001.JPG");
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, bytes_of(s, "a1").substr(1, 3));
    EXPECT_EQ(s.session->queue_lock()->get("a1")->status, DeliveryStatus::Transferring);
    s.session->revoke();
    const Reply revoked = s.curl(auth + "-X PROPFIND", "/dav");
    EXPECT_EQ(revoked.status, 410);
    // The password is still right, so a revoked session sends no challenge that would make the
    // client ask the user for another one.
    EXPECT_EQ(revoked.header("www-authenticate"), std::nullopt);
}

TEST(LanServer, CadaverListsAndFetchesButCannotWrite) {
    LanServer s(photos());
    // cadaver looks for .netrc under HOME, so a private home lets it log in without a prompt and
    // keeps the real user's settings out of the test.
    const auto home = s.dir.path() / "home";
    std::filesystem::create_directories(home);
    std::ofstream(home / ".netrc") << "machine 127.0.0.1 login me password " << s.session->webdav_password() << "\n";
    // The file holds the password in plain text, so access is limited to its owner.
    std::filesystem::permissions(home / ".netrc", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ofstream(s.dir.path() / "up.txt") << "new";
    // The commands are fed to cadaver on standard input: list, fetch to an absolute path, try an
    // upload, then leave.
    std::ofstream(s.dir.path() / "script") << "ls\nget IMG_0001.JPG " << (s.dir.path() / "got.jpg").string()
                                           << "\nput " << (s.dir.path() / "up.txt").string() << "\nquit\n";
    // The time limit ends a cadaver that waits for an answer the script does not give.
    const auto out = kavelon_base::run_tool("cd " + shell_quoted(s.dir.path()) + " && HOME=" + shell_quoted(home) +
                                            " timeout 20 cadaver " + shell_quoted(s.base + "/dav/") + " < script");
    EXPECT_NE(out.output.find("IMG_0001.JPG"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("10000"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("b&w <2>.png"), std::string::npos) << out.output;
    EXPECT_EQ(testing::read_file(s.dir.path() / "got.jpg"), bytes_of(s, "a1"));
    // The upload is the one command expected to be refused; a failed fetch would already have
    // shown in the comparison above.
    EXPECT_NE(out.output.find("failed"), std::string::npos) << out.output;
}

}  // namespace
}  // namespace kavelon_delivery
