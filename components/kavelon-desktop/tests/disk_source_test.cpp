/*
 * Drives DesktopDiskSource against loopback servers, from restoring the token through listings and
 * downloads to the lock around its calls. The tests compare the returned text or data with what
 * the servers were asked and how often the secret store was read, so they also show which steps
 * were never reached. Each test builds its own setup, and answers are scripted on the fakes before
 * the call that meets them.
 */
#include <gtest/gtest.h>

#include <kavelon_http/media.hpp>

#include <atomic>
#include <thread>

#include "disk_source_setup.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kavelon_desktop::testing;
using kavelon_domain::Presence;
using kavelon_domain::RemotePath;
using kavelon_http_testing::DiskFake;
using kavelon_http_testing::ScriptedReply;


TEST(DiskSourceClient, FailsBeforeTheSecretStoreWithoutTransportOrCredentials) {
    DiskSourceSetup setup;
    // Both checks come before the token is looked for, so the secret store is not read and no
    // request goes out. A missing piece of the application is thus not reported as a missing
    // sign-in.
    EXPECT_EQ(setup.source(kCredentials, false)->list_folder(RemotePath::root(), 0, 10).error(),
              "нет HTTP-клиента Яндекс Диска");
    EXPECT_EQ(setup.source(std::nullopt)->list_stream(0, 10).error(), "вход в Яндекс недоступен");
    EXPECT_EQ(setup.secrets->gets(), 0);
    EXPECT_TRUE(setup.disk.fake().log().empty());
}

// The border lies at 60 seconds before the expiry: with 61 left the token is used as it is, with
// 60 it is refreshed first. A token that is spent and cannot be renewed is removed from the store.
TEST(DiskSourceClient, TokenRestoreTable) {
    struct Case {
        const char* name;
        std::optional<std::string> refresh;
        std::optional<std::int64_t> expires;
        // Makes the OAuth fake accept the refresh token "r". When false, a refresh that is tried
        // is refused.
        bool provider_accepts;
        std::optional<std::string> error;  // of list_folder
        // How often the sign-in service may be asked. Zero for the expired token without a refresh
        // token, as there is nothing to send.
        std::size_t oauth_requests;
        bool token_kept;
    };
    const Case cases[] = {
        {"no expiry, never refreshed", "r", std::nullopt, false, {}, 0, true},
        {"61 s ahead: used as it is", "r", kNow + 61, false, {}, 0, true},
        {"60 s ahead: refreshed first", "r", kNow + 60, true, {}, 1, true},
        {"expired without a refresh token", std::nullopt, kNow - 1, false, "нужно войти в Яндекс", 0, false},
        {"refresh refused as invalid_grant", "r", kNow, false, "нужно войти в Яндекс", 1, false},
    };
    for (const auto& c : cases) {
        DiskSourceSetup setup;
        setup.store_token(DiskFake::kToken, c.refresh, c.expires);
        if (c.provider_accepts) {
            setup.oauth.fake.accept_refresh("r");
            // From here the Disk takes the refreshed token, so this row passes only if the new one
            // is used for the listing.
            setup.disk.fake().accept_token("access-1");
        }
        const auto source = setup.source();
        const auto page = source->list_folder(RemotePath::root(), 0, 10);
        if (c.error) {
            EXPECT_EQ(page.error(), *c.error) << c.name;
            // The failure belongs to the sign-in, so the Disk must not have been tried with the
            // old token.
            EXPECT_TRUE(setup.disk.fake().log().empty()) << c.name;
        } else {
            EXPECT_TRUE(page) << c.name << ": " << page.error();
        }
        EXPECT_EQ(setup.oauth.fake.requests().size(), c.oauth_requests) << c.name;
        EXPECT_EQ(setup.secrets->entry(kTokenAccount).has_value(), c.token_kept) << c.name;
        // Once removed, the next call asks nobody.
        if (!c.token_kept) {
            // The same source is used again, so it must notice that the entry is gone and not fall
            // back on a token remembered from the first call.
            EXPECT_EQ(source->list_folder(RemotePath::root(), 0, 10).error(), "нужно войти в Яндекс") << c.name;
            EXPECT_EQ(setup.oauth.fake.requests().size(), c.oauth_requests) << c.name;
        }
    }
}

// A source whose sign-in service listens nowhere, with a token that asks
// it for a refresh.
kavelon_desktop::DesktopDiskSource with_sign_in_gone(DiskSourceSetup& setup) {
    // 10 seconds ahead is within the 60 second margin, so a call has to try the refresh before
    // anything else.
    setup.store_token(DiskFake::kToken, "r", kNow + 10);
    std::uint16_t closed = 0;
    {
        // The server lives just long enough to be given a port. When the block ends the port is
        // closed, and a connection to it fails at once instead of waiting for an answer.
        kavelon_http_testing::LoopbackServer gone;
        closed = gone.port();
    }
    auto transport = std::make_shared<SplitTransport>(
        setup.disk.transport(), std::make_shared<kavelon_http_testing::RoutingTransport>(closed));
    // Built directly in the caller's variable, with no copy or move of the source.
    return kavelon_desktop::DesktopDiskSource(kCredentials, transport, setup.secrets, setup.clock,
                                             std::make_shared<ImmediateSleeper>());
}

TEST(DiskSourceClient, RefreshOnAClosedPortKeepsTheToken) {
    DiskSourceSetup setup;
    auto source = with_sign_in_gone(setup);
    const auto page = source.list_folder(RemotePath::root(), 0, 10);
    ASSERT_FALSE(page);
    EXPECT_TRUE(page.error().starts_with("сеть недоступна: ")) << page.error();
    // An unreachable service says nothing about the token, so it stays for the next attempt. Only
    // a refusal or a missing refresh token removes it in the table above.
    EXPECT_TRUE(setup.secrets->entry(kTokenAccount).has_value());
    EXPECT_TRUE(setup.disk.fake().log().empty());
}

// The window shows the failure as it comes, so it reads in the window's
// language from end to end, the transport's own words included.
TEST(DiskSourceClient, AFailureReadsWhollyInTheInterfaceLanguage) {
    DiskSourceSetup setup;
    auto source = with_sign_in_gone(setup);
    {
        // Holds for the inner block. The same call after it reads in Russian again, so the text is
        // chosen at the time of the call and not when the source is made.
        const i18n::ScopedLang english(i18n::Lang::En);
        EXPECT_EQ(source.list_folder(RemotePath::root(), 0, 10).error(),
                  "network unavailable: the request could not be sent");
    }
    EXPECT_EQ(source.list_folder(RemotePath::root(), 0, 10).error(), "сеть недоступна: не удалось отправить запрос");
    setup.secrets->erase(kTokenAccount);
    const i18n::ScopedLang english(i18n::Lang::En);
    EXPECT_EQ(source.list_folder(RemotePath::root(), 0, 10).error(), "you need to sign in to Yandex");
}

// Goes through the operations on one source in order. The steps depend on each other: the last
// ones change the accepted token and then erase the stored one.
TEST(DiskSourceOperations, RequestsAndAnswers) {
    DiskSourceSetup setup;
    DiskFake& fake = setup.disk.fake();
    fake.add_file("/Фото/a.jpg", 10, "aa");
    fake.add_file("/Фото/notes.txt", 3, "tt");
    fake.add_folder("/Фото/sub");
    const auto source = setup.source();

    const auto page = source->list_folder(path("/Фото"), 0, 1000);
    ASSERT_TRUE(page) << page.error();
    // A folder listing gives back everything in the folder, the text file and the subfolder
    // included.
    EXPECT_EQ(page->items.size(), 3u);
    EXPECT_EQ(page->total, 3u);
    const auto stream = source->list_stream(0, 1000);
    ASSERT_TRUE(stream) << stream.error();
    // The stream is asked for images alone, so one of the two files comes back. Its answer carries
    // no total, which has to stay absent and not become zero.
    EXPECT_EQ(stream->items.size(), 1u);
    EXPECT_EQ(stream->total, std::nullopt);
    // The second request in the log, the one made by list_stream.
    EXPECT_EQ(fake.log().at(1).query.at("media_type"), "image");
    EXPECT_TRUE(source->supports_stream());

    EXPECT_EQ(source->file_exists(path("/Фото/a.jpg")), Presence::Exists);
    // A file that is not there is an answer and not an error, unlike the 403 below, which leaves
    // open whether the file exists.
    EXPECT_EQ(source->file_exists(path("/Фото/b.jpg")), Presence::Gone);
    fake.script("GET", "/resources", {{403, {}, "{}"}});
    EXPECT_EQ(source->file_exists(path("/Фото/a.jpg")).error(), "требуется повторная авторизация");
    EXPECT_EQ(source->read_preview(path("/Фото/a.jpg")), std::nullopt);
    EXPECT_TRUE(fake.form_faults().empty());

    // The stored token is no longer the accepted one. With no refresh token at hand, the source
    // asks for a new sign-in.
    fake.accept_token("another");
    EXPECT_EQ(source->list_folder(path("/Фото"), 0, 1000).error(), "требуется повторная авторизация");
    setup.secrets->erase(kTokenAccount);
    EXPECT_EQ(source->list_stream(0, 1000).error(), "нужно войти в Яндекс");
    // Tells what the source can do, so it does not depend on being signed in.
    EXPECT_TRUE(source->supports_stream());
}

struct ReadCase {
    const char* name;
    std::uint64_t bytes;
    // The start of the line after the file's token. It stops at a comma because the rest is not
    // compared.
    const char* info_detail;
};

TEST(DiskSourceReads, OneRedirectAndTheInformationLine) {
    // Sizes are logged in whole units of 1024 bytes, rounded down: 1536 / 1024 gives 1, and 1023 /
    // 1024 gives 0.
    const ReadCase cases[] = {{"1536 bytes", 1536, "HTTP 200, 1 КБ, редиректов 1, "},
                              {"1023 bytes", 1023, "HTTP 200, 0 КБ, редиректов 1, "}};
    for (const auto& c : cases) {
        DiskSourceSetup setup;
        setup.disk.fake().add_file("/Фото/a.jpg", c.bytes, "aa");
        setup.disk.serve_media("/Фото/a.jpg", ScriptedReply::text(200, std::string(c.bytes, 'j')));
        kavelon_log::LogCapture log;
        const auto bytes = setup.source()->read_file(path("/Фото/a.jpg"));
        ASSERT_TRUE(bytes) << c.name << ": " << bytes.error();
        EXPECT_EQ(bytes->size(), c.bytes) << c.name;
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u) << c.name;
        // The log names the file by this token instead of its path, so the expected line is built
        // with the same function.
        const std::string token = kavelon_domain::photo_key::path_token(std::string_view("/Фото/a.jpg"));
        EXPECT_TRUE(records[0].message.starts_with("disk: оригинал «" + token + "» — " + c.info_detail))
            << records[0].message;
        EXPECT_EQ(records[0].target, "kavelon::disk_source");
        for (const auto& request : setup.disk.server().requests()) {
            // Requests under "/disk/" go to the API and may carry the token. The rest of the
            // requests, redirects included, must not.
            if (request.path().starts_with("/disk/")) continue;
            EXPECT_FALSE(request.header("Authorization")) << "token sent to the media host";
        }
    }
}

// Four downloads that fail in different ways: a plain 404, a length over the limit, too many
// redirects and a redirect away from HTTPS.
TEST(DiskSourceReads, FailedDownloads) {
    DiskSourceSetup setup;
    DiskFake& fake = setup.disk.fake();
    for (const char* name : {"/a.jpg", "/big.jpg", "/far.jpg", "/plain.jpg"}) fake.add_file(name, 1, "x");
    setup.disk.serve_media("/a.jpg", ScriptedReply::text(404, "gone"));
    ScriptedReply big = ScriptedReply::text(200, "x");
    // One byte over the limit is declared while the body is a single character, so the refusal has
    // to come from the header and not from counting what arrives.
    big.declared_length = kavelon_http::MAX_MEDIA_BYTES + 1;
    setup.disk.serve_media("/big.jpg", big);
    // Four redirects: dl → dl2 → dl → dl2 → dl.
    auto& server = setup.disk.server();
    // Three redirects are followed, to h1, h2 and h3. The one from h3 to h4 is the fourth, and its
    // 302 becomes the result.
    server.route("GET", "/dl/get/%2Ffar.jpg", ScriptedReply::text(302, "", {{"Location", "https://dl2.fake.test/h1"}}));
    server.route("GET", "/dl2/h1", ScriptedReply::text(302, "", {{"Location", "https://dl.fake.test/h2"}}));
    server.route("GET", "/dl/h2", ScriptedReply::text(302, "", {{"Location", "https://dl2.fake.test/h3"}}));
    server.route("GET", "/dl2/h3", ScriptedReply::text(302, "", {{"Location", "https://dl.fake.test/h4"}}));
    // Leads from HTTPS to plain HTTP, which must end the download before the target is asked.
    server.route("GET", "/dl/get/%2Fplain.jpg", ScriptedReply::text(302, "", {{"Location", "http://dl2.fake.test/x"}}));
    const auto source = setup.source();

    kavelon_log::LogCapture log;
    EXPECT_EQ(source->read_file(path("/a.jpg")).error(), "Яндекс Диск не отдал файл (404): /a.jpg");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, kavelon_log::Level::Warn);
    // The path appears in the error shown to the user but must stay out of the log.
    EXPECT_EQ(log.records()[0].message.find("a.jpg"), std::string::npos);

    const auto big_read = source->read_file(path("/big.jpg"));
    ASSERT_FALSE(big_read);
    // Still the one record of the 404 before it.
    EXPECT_EQ(log.records().size(), 1u) << "nothing logged for a refused length";

    EXPECT_EQ(source->read_file(path("/far.jpg")).error(), "Яндекс Диск не отдал файл (302): /far.jpg");
    // Needed for the next check, because none_of holds for an empty list as well.
    EXPECT_FALSE(server.requests().empty());
    EXPECT_TRUE(std::none_of(server.requests().begin(), server.requests().end(),
                             [](const auto& r) { return r.path() == "/dl/h4"; }));

    const auto plain = source->read_file(path("/plain.jpg"));
    ASSERT_FALSE(plain);
    EXPECT_TRUE(std::none_of(server.requests().begin(), server.requests().end(),
                             [](const auto& r) { return r.path() == "/dl2/x"; }));
}

// Every call holds the one lock from the token read to its answer.
TEST(DiskSourceLock, CallsRunOneAtATime) {
    DiskSourceSetup setup;
    setup.disk.fake().add_file("/a.jpg", 1, "x");
    ScriptedReply slow = ScriptedReply::text(200, R"({"_embedded":{"items":[],"total":0}})");
    // Keeps the first call waiting long enough for the second to start and be seen blocked.
    slow.delay_before_head = 400ms;
    setup.disk.server().route("GET", "/disk/v1/disk/resources/files", slow);
    const auto source = setup.source();

    std::thread a([&] { EXPECT_TRUE(source->list_stream(0, 10)); });
    // Once its request is at the server, A has read the token and holds the lock. Starting B
    // earlier could let B in first.
    ASSERT_TRUE(setup.disk.server().wait_until([](const auto& log) { return !log.empty(); }));
    EXPECT_EQ(setup.secrets->gets(), 1);
    std::atomic<bool> b_done = false;
    std::thread b([&] {
        EXPECT_EQ(source->file_exists(path("/a.jpg")), Presence::Exists);
        b_done = true;
    });
    // The preview answers at once while A holds the lock.
    EXPECT_EQ(source->read_preview(path("/a.jpg")), std::nullopt);
    // Gives B time to reach the lock, and is well below the 400 ms for which A's answer is held
    // back.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(setup.secrets->gets(), 1) << "B read the token while A ran";
    a.join();
    b.join();
    EXPECT_TRUE(b_done);
    // One read for A and one for B. The preview added none.
    EXPECT_EQ(setup.secrets->gets(), 2);
}

class ThrowingOnce final : public kavelon_http::HttpTransport {
public:
    explicit ThrowingOnce(std::shared_ptr<const kavelon_http::HttpTransport> inner) : inner_(std::move(inner)) {}
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override {
        // exchange returns the old value and sets the new one in a single step, so exactly one
        // send throws even if several threads arrive together. The flag is mutable because send is
        // const.
        if (!thrown_.exchange(true)) throw std::runtime_error("transport blew up");
        return inner_->send(std::move(request));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest request) const override {
        return inner_->send_stream(std::move(request));
    }

private:
    std::shared_ptr<const kavelon_http::HttpTransport> inner_;
    mutable std::atomic<bool> thrown_ = false;
};

TEST(DiskSourceLock, AThrowingCallLeavesTheSourceUsable) {
    DiskSourceSetup setup;
    kavelon_desktop::DesktopDiskSource source(kCredentials, std::make_shared<ThrowingOnce>(setup.transport),
                                              setup.secrets, setup.clock, std::make_shared<ImmediateSleeper>());
    // The exception does not leave the source. Its text comes back as the error of the call.
    EXPECT_EQ(source.list_folder(RemotePath::root(), 0, 10).error(), "transport blew up");
    // Called from another thread on purpose: a lock left held by the failed call would block here,
    // and the join would never return.
    std::thread other([&] { EXPECT_TRUE(source.list_folder(RemotePath::root(), 0, 10)); });
    other.join();
}

}  // namespace
