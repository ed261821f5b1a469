/*
 * Drives album_link::fetch_album against scripted HTTP answers and checks the requests it sends,
 * the entries and addresses it reads, and its error texts. A read starts with the album page,
 * whose embedded state gives the key, the hash and the frames known so far, and goes on with list
 * requests until the list is completed. ScriptedTransport plays the answers in order and records
 * the requests, so the request counts show where a read stopped. The closing test calls the id,
 * resource and time readers directly on JSON text.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../kavelon-yadisk/tests/scripted_transport.hpp"
#include "album_fixtures.hpp"
#include "kavelon_desktop/share_source/album_link.hpp"

namespace kavelon_desktop {
namespace {

using album_link::AlbumContents;
using kavelon_yadisk::testing::Answer;
using kavelon_yadisk::testing::broken;
using kavelon_yadisk::testing::ScriptedTransport;
using kavelon_yadisk::testing::status;
using testing::album_page;
using testing::album_state;
using testing::frame;
using testing::json;

// Dereferenced without a check, so kAlbumLink must stay a link that ShareLink::parse accepts.
const kavelon_domain::ShareLink kLink = *kavelon_domain::ShareLink::parse(testing::kAlbumLink);

// Compared whole with the User-Agent header of the page and of the list request, so the reader's
// text must match it to the character.
constexpr std::string_view UA =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
// These messages are compared whole too; a change of wording in the reader has to be repeated
// here.
constexpr std::string_view WRONG_SK = "Яндекс не принял сессию альбома: откройте ссылку в браузере и попробуйте снова";
constexpr std::string_view NO_NEW =
    "альбом не дочитан: Яндекс вернул страницу без новых кадров, попробуйте открыть ссылку в браузере";

Answer page_answer(const json& state, kavelon_http::Headers headers = {}) {
    return status(200, album_page(state), std::move(headers));
}
Answer list_answer(const json& body) { return status(200, body.dump()); }
// `completed` is a json value and not a bool, so that a case can pass a wrong type such as "yes".
json list(json resources, json completed) { return {{"resources", std::move(resources)}, {"completed", std::move(completed)}}; }

// Takes the body without a check, so it fits the list requests but not the page request, which has
// none.
std::string body_of(const kavelon_http::HttpRequest& r) { return std::string(r.body->begin(), r.body->end()); }

TEST(AlbumReader, PageAndListRequestsCarryTheBrowserForm) {
    // The key "s k" and the hash "H/~ x" hold characters that must be encoded, and the second
    // cookie has blanks around it to be trimmed.
    ScriptedTransport transport({page_answer(album_state(json::array(), false, {}, "s k", "H/~ x"),
                                             {{"Set-Cookie", "a=1; Path=/; HttpOnly"}, {"Set-Cookie", "  b=2  "}}),
                                 list_answer(list(json::array({frame("f1", "a.jpg")}), true))});
    auto album = album_link::fetch_album(transport, kLink);
    ASSERT_TRUE(album) << album.error().message;
    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, kavelon_http::HttpMethod::Get);
    EXPECT_EQ(requests[0].url, "https://disk.yandex.ru/a/" + testing::kAlbumKey);
    EXPECT_EQ(requests[0].headers,
              (kavelon_http::Headers{{"User-Agent", std::string(UA)},
                                     {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                                     {"Accept-Language", "ru-RU,ru;q=0.9,en;q=0.8"}}));
    EXPECT_FALSE(requests[0].body);
    const std::string page_url = "https://disk.yandex.ru/a/" + testing::kAlbumKey;
    EXPECT_EQ(requests[1].method, kavelon_http::HttpMethod::Post);
    EXPECT_EQ(requests[1].url, "https://disk.yandex.ru/public/api/fetch-album-list");
    // Headers are compared in order. Cookie comes eighth, which the next test relies on, and joins
    // both Set-Cookie pairs without their attributes.
    EXPECT_EQ(requests[1].headers, (kavelon_http::Headers{{"User-Agent", std::string(UA)},
                                                          {"Accept", "application/json, text/plain, */*"},
                                                          {"Content-Type", "text/plain"},
                                                          {"X-Requested-With", "XMLHttpRequest"},
                                                          {"X-Retpath-Y", page_url},
                                                          {"Origin", "https://disk.yandex.ru"},
                                                          {"Referer", page_url},
                                                          {"Cookie", "a=1; b=2"}}));
    // The form-encoded text of {"hash":"H/~ x","lastItemId":null,"sk":"s k"}: a space becomes "+",
    // and the slash and the tilde are escaped. lastItemId is null because the page listed no
    // children.
    EXPECT_EQ(body_of(requests[1]),
              "%7B%22hash%22%3A%22H%2F%7E+x%22%2C%22lastItemId%22%3Anull%2C%22sk%22%3A%22s+k%22%7D");
    ASSERT_EQ(album->entries.size(), 1u);
}

TEST(AlbumReader, ListContinuesAfterTheLastKnownItemAndSendsAnEmptyCookie) {
    json resources = {{"f1", frame("f1", "a.jpg")}};
    ScriptedTransport transport({page_answer(album_state(json::array({"f1"}), false, resources)),
                                 list_answer(list(json::array({frame("f2", "b.jpg")}), false)),
                                 list_answer(list(json::array({frame("f3", "c.jpg")}), true))});
    auto album = album_link::fetch_album(transport, kLink);
    ASSERT_TRUE(album) << album.error().message;
    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The page set no cookies, yet the header is still sent, with an empty value.
    EXPECT_EQ(requests[1].headers.at(7), (kavelon_http::Header{"Cookie", ""}));
    // The position is the albumItemId of the last known frame and not its id: first item-f1 from
    // the embedded state, then item-f2 from the first list answer.
    EXPECT_NE(body_of(requests[1]).find("%22lastItemId%22%3A%22item-f1%22"), std::string::npos);
    EXPECT_NE(body_of(requests[2]).find("%22lastItemId%22%3A%22item-f2%22"), std::string::npos);
    ASSERT_EQ(album->entries.size(), 3u);
    EXPECT_EQ(album->entries[2].name, "c.jpg");
}

TEST(AlbumReader, CookiesKeepOnlyTheBarePairs) {
    struct Case {
        kavelon_http::Headers headers;
        std::string cookies;
    };
    // A pair ends at the first ";" and is trimmed, and the header name matches in any case. In the
    // third case the two blank pairs leave no stray separator behind "c=3"; in the fourth, Cookie
    // and Set-Cookie2 are different headers and give nothing.
    const Case cases[] = {
        {{}, ""},
        {{{"Set-Cookie", "a=1; Path=/; Expires=Wed"}, {"set-cookie", "  b=2  "}}, "a=1; b=2"},
        {{{"SET-COOKIE", "c=3"}, {"Set-Cookie", "   ; Path=/"}, {"Set-Cookie", ""}}, "c=3"},
        {{{"Cookie", "d=4"}, {"Set-Cookie2", "e=5"}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(album_link::collect_cookies(c.headers), c.cookies);
}

// A list page's answers and how the read ends.
struct PagingCase {
    const char* name;
    // Played in order after the album page, which the test puts in front.
    std::vector<Answer> lists;
    std::optional<std::string> error;  // none: the read succeeds
    std::size_t sent;                  // list requests
};

TEST(AlbumReader, PagingTable) {
    const json f2 = json::array({frame("f2", "b.jpg")});
    // The page already holds f1, so f2 is progress and f1 is not. A list with only f1 is an error
    // while more is promised, but fine on the last page. A refused key is replaced once: a second
    // refusal ends the read after two requests, although it offers sk-3. A missing list or a
    // `completed` of the wrong type is an error and does not pass for the end.
    const PagingCase cases[] = {
        {"renewed key", {list_answer({{"wrongSk", true}, {"newSk", "sk-2"}}), list_answer(list(f2, true))}, {}, 2},
        {"refused key without a new one", {list_answer({{"wrongSk", true}})}, std::string(WRONG_SK), 1},
        {"refused twice",
         {list_answer({{"wrongSk", true}, {"newSk", "sk-2"}}), list_answer({{"wrongSk", true}, {"newSk", "sk-3"}})},
         std::string(WRONG_SK),
         2},
        {"refused key wins over error", {list_answer({{"wrongSk", true}, {"error", true}})}, std::string(WRONG_SK), 1},
        {"refusal",
         {list_answer({{"error", true}})},
         "Яндекс отказал в чтении альбома: попробуйте открыть ссылку в браузере",
         1},
        {"known ids only", {list_answer(list(json::array({frame("f1", "a.jpg")}), false))}, std::string(NO_NEW), 1},
        {"known ids on the last page", {list_answer(list(json::array({frame("f1", "a.jpg")}), true))}, {}, 1},
        {"no resources",
         {list_answer({{"completed", true}})},
         "Яндекс вернул страницу альбома без списка кадров: страница изменилась, откройте ссылку в браузере",
         1},
        {"completed not a boolean",
         {list_answer(list(f2, "yes"))},
         "Яндекс не подтвердил, что список кадров альбома закончен: страница изменилась, откройте ссылку в браузере",
         1},
        {"not an object",
         {list_answer(json::array())},
         "Яндекс вернул страницу альбома без списка кадров: страница изменилась, откройте ссылку в браузере",
         1},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not completed, so the reader has to ask for at least one list page in each case.
        std::vector<Answer> answers{page_answer(album_state(json::array({"f1"}), false, {{"f1", frame("f1", "a.jpg")}}))};
        answers.insert(answers.end(), c.lists.begin(), c.lists.end());
        ScriptedTransport transport(answers);
        auto album = album_link::fetch_album(transport, kLink);
        // The extra 1 is the album page. The count is checked for failed reads too, so a needless
        // retry would show.
        EXPECT_EQ(transport.requests().size(), 1 + c.sent);
        if (c.error) {
            ASSERT_FALSE(album);
            // The two flags are missing and throttled; none of these failures sets either.
            EXPECT_EQ(album.error(), (kavelon_app::ShareAccessError{*c.error, false, false}));
        } else {
            EXPECT_TRUE(album) << album.error().message;
        }
    }
}

TEST(AlbumReader, RenewedKeyGoesIntoTheResendAndLaterPages) {
    ScriptedTransport transport({page_answer(album_state(json::array(), false)),
                                 list_answer({{"wrongSk", true}, {"newSk", "sk-2"}}),
                                 list_answer(list(json::array({frame("f1", "a.jpg")}), false)),
                                 list_answer(list(json::array({frame("f2", "b.jpg")}), true))});
    ASSERT_TRUE(album_link::fetch_album(transport, kLink));
    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The first list request still carries the page's sk-1 and is refused. The resend has sk-2,
    // and the page after it must not fall back to sk-1.
    EXPECT_NE(body_of(requests[1]).find("sk-1"), std::string::npos);
    EXPECT_NE(body_of(requests[2]).find("sk-2"), std::string::npos);
    EXPECT_NE(body_of(requests[3]).find("sk-2"), std::string::npos);
}

TEST(AlbumReader, ReadsAtMostAHundredListPages) {
    // The limit is tried from both sides: the hundredth list page either leaves the list open or
    // completes it.
    for (const bool completes_last : {false, true}) {
        std::vector<Answer> answers{page_answer(album_state(json::array(), false))};
        for (int i = 0; i < 100; ++i) {
            const bool last = completes_last && i == 99;
            // Each page brings a frame not seen before, f0 to f99; otherwise the rule on pages
            // without new frames would end the read early.
            answers.push_back(list_answer(list(json::array({frame(fmt::format("f{}", i), fmt::format("{}.jpg", i))}), last)));
        }
        // A further answer that would complete the album. The reader must not ask for it, or the
        // first round would succeed.
        answers.push_back(list_answer(list(json::array({frame("extra", "x.jpg")}), true)));
        ScriptedTransport transport(answers);
        auto album = album_link::fetch_album(transport, kLink);
        // One album page and 100 list pages, in both rounds.
        EXPECT_EQ(transport.requests().size(), 101u);
        if (completes_last) {
            ASSERT_TRUE(album);
            // Reaching the limit is no error in itself; what counts is whether the last page
            // allowed completes the list.
            EXPECT_EQ(album->entries.size(), 100u);
        } else {
            ASSERT_FALSE(album);
            EXPECT_EQ(album.error().message,
                      "альбом не дочитан: Яндекс не подтвердил конец списка за 100 страниц, попробуйте открыть ссылку "
                      "в браузере");
        }
    }
}

TEST(AlbumReader, StatusesOfThePageAndOfAListPage) {
    struct Case {
        Answer answer;
        std::string message;
        bool missing;
        bool throttled;
    };
    // Starts with the bracket that closes the status number, as in "(301)".
    const std::string redirect = "): откройте ссылку в браузере и проверьте, что альбом доступен без входа";
    // 300 does not count as a redirect while 301 and 399 do, which marks both ends of that range.
    // Only 404 and 410 set missing, and only 429 sets throttled.
    const Case cases[] = {
        {status(300), "Яндекс не открыл страницу альбома (300)", false, false},
        {status(301), "Яндекс перенаправил запрос (301" + redirect, false, false},
        {status(399), "Яндекс перенаправил запрос (399" + redirect, false, false},
        {status(404), "альбом не найден (404)", true, false},
        {status(410), "альбом не найден (410)", true, false},
        {status(429), "Яндекс временно ограничил запросы: попробуйте позже", false, true},
        {status(500), "Яндекс не открыл страницу альбома (500)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScriptedTransport on_page({c.answer});
        auto album = album_link::fetch_album(on_page, kLink);
        ASSERT_FALSE(album);
        EXPECT_EQ(album.error(), (kavelon_app::ShareAccessError{c.message, c.missing, c.throttled}));
        // The same status on the first list request must give the same message and flags, even
        // though the page itself was read.
        ScriptedTransport on_list({page_answer(album_state(json::array(), false)), c.answer});
        album = album_link::fetch_album(on_list, kLink);
        ASSERT_FALSE(album);
        EXPECT_EQ(album.error(), (kavelon_app::ShareAccessError{c.message, c.missing, c.throttled}));
    }
    // A broken connection has no status; its own text follows a prefix that tells opening the
    // album from reading on.
    ScriptedTransport page_down({broken("соединение разорвано")});
    EXPECT_EQ(album_link::fetch_album(page_down, kLink).error().message, "не удалось открыть альбом: соединение разорвано");
    ScriptedTransport list_down({page_answer(album_state(json::array(), false)), broken("соединение разорвано")});
    EXPECT_EQ(album_link::fetch_album(list_down, kLink).error().message,
              "не удалось дочитать альбом: соединение разорвано");
    ScriptedTransport not_json({page_answer(album_state(json::array(), false)), status(200, "<html>")});
    // The rest of the message is the parser's detail, so only the start is compared.
    EXPECT_TRUE(album_link::fetch_album(not_json, kLink).error().message.starts_with("не удалось разобрать ответ альбома: "));
}

TEST(AlbumReader, PagesWithoutAUsableState) {
    const std::string missing =
        "Яндекс не вернул список кадров альбома: страница изменилась, откройте ссылку в браузере и проверьте, что "
        "альбом доступен";
    const std::string unparsed = "не удалось разобрать список кадров альбома: Яндекс изменил формат страницы";
    // Both states say completed, so the failure comes from the removed member and not from a list
    // request.
    json no_resources = album_state(json::array(), true);
    no_resources.erase("resources");
    json no_sk = album_state(json::array(), true);
    no_sk["environment"].erase("sk");
    // The first three pages have no whole element to read: no marker, no closing script tag, and
    // an opening tag that never ends. The others hold a text that cannot be used: not JSON, no
    // resources, no key, or a root id that names no resource.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>nothing here</html>", missing},
        {"<script id=\"store-prefetch\">{}", missing},
        {"<script id=\"store-prefetch\"", missing},
        {"<script id=\"store-prefetch\">not json</script>", unparsed},
        {album_page(no_resources), unparsed},
        {album_page(no_sk), unparsed},
        {album_page({{"environment", {{"sk", "s"}, {"rootResourceId", "root"}}}, {"resources", json::object()}}), unparsed},
    };
    for (const auto& [page, message] : cases) {
        ScriptedTransport transport({status(200, page)});
        auto album = album_link::fetch_album(transport, kLink);
        ASSERT_FALSE(album) << page;
        EXPECT_EQ(album.error(), (kavelon_app::ShareAccessError{message, false, false})) << page;
    }
    // A completed that is not a boolean counts as not completed.
    json odd = album_state(json::array(), true);
    // The embedded state is read more leniently than a list answer: there "yes" is an error, while
    // here the string only leads to one more list request, which makes the two requests below.
    odd["resources"]["root"]["completed"] = "true";
    ScriptedTransport transport({status(200, album_page(odd)), list_answer(list(json::array(), true))});
    EXPECT_TRUE(album_link::fetch_album(transport, kLink));
    EXPECT_EQ(transport.requests().size(), 2u);
}

TEST(AlbumReader, ContentsOfTheResources) {
    // Resource 1 gives its creation time with an offset and its change time in Unix seconds, and
    // both name one moment: 12:00 at +03:00 is 09:00 UTC. Resource n keeps its size outside meta,
    // has a fractional creation time, offers two previews and has no original.
    json resources = {
        {"1", {{"id", 1}, {"name", "one.jpg"}, {"created", "2024-05-01T12:00:00+03:00"}, {"modified", 1714554000},
               {"meta", {{"original", "https://dl.fake.test/o1"}, {"lPreview", "https://dl.fake.test/l1"}, {"size", 5}}}}},
        {"d", {{"id", "d"}, {"name", "sub"}, {"type", "dir"}}},
        {"n", {{"id", "n"}, {"name", "notype.jpg"}, {"size", 7}, {"created", 1.5},
               {"meta", {{"xxxlPreview", "https://dl.fake.test/x"}, {"lPreview", "https://dl.fake.test/l"},
                         {"mimetype", "image/jpeg"}}}}},
        {"twin", {{"id", "twin"}, {"name", "one.jpg"}}},
        {"nameless", {{"id", "nameless"}}},
    };
    // "1" given as a number and a string is one id; -1 and 2.5 are no ids.
    const json children = json::array({1, "1", "d", "n", "twin", "nameless", -1, 2.5, "absent"});
    ScriptedTransport transport({page_answer(album_state(children, true, resources))});
    auto album = album_link::fetch_album(transport, kLink);
    ASSERT_TRUE(album) << album.error().message;
    ASSERT_EQ(album->entries.size(), 2u);
    const auto& one = album->entries[0];
    EXPECT_EQ(one.path.text(), "/one.jpg");
    EXPECT_EQ(one.size, 5u);
    EXPECT_EQ(one.created, kavelon_domain::Timestamp(1714554000));  // 09:00 UTC
    EXPECT_EQ(one.modified, one.created);
    EXPECT_FALSE(one.md5);
    const auto& second = album->entries[1];
    EXPECT_EQ(second.name, "notype.jpg");
    // Taken from the resource itself, as its meta has no size; for one.jpg it came from meta.
    EXPECT_EQ(second.size, 7u);
    EXPECT_EQ(second.mime_type, "image/jpeg");
    // 1.5 is not a whole number of seconds, so the time is left out and the entry is still kept.
    EXPECT_FALSE(second.created);
    // True asks for a preview and false for the original.
    EXPECT_EQ(album->url("/one.jpg", true), "https://dl.fake.test/l1");
    EXPECT_EQ(album->url("/one.jpg", false), "https://dl.fake.test/o1");
    // Of the two previews offered, xxxlPreview wins over lPreview.
    EXPECT_EQ(album->url("/notype.jpg", true), "https://dl.fake.test/x");
    // Without an original there is no address; the preview is not handed out in its place.
    EXPECT_EQ(album->url("/notype.jpg", false), std::nullopt);
    // The embedded state was completed, so no list request follows.
    EXPECT_EQ(transport.requests().size(), 1u);
}

// A list answer as the service writes it, read straight from its text:
// members the reader does not use are skipped whatever they hold, of a key
// given twice the last counts, and only a whole JSON text is a page.
TEST(AlbumReader, ListAnswersAreReadFromTheirText) {
    // The "}" inside a string would mislead a reader that merely counts braces. In the first
    // resource the later name replaces 7, and the later meta replaces the earlier one as a whole.
    // The plain string among the resources is passed over, and the numeric id 2 is accepted.
    const std::string page =
        R"({"extra":{"deep":[1,{"x":null}],"s":"}"},"resources":[)"
        R"({"id":"a","name":7,"name":"a.jpg","meta":{"size":1,"original":"o"},"meta":{"size":7,"sizes":[{"u":"v"}]}},)"
        R"("not a resource",{"id":2,"name":"b.jpg","size":1e3,"albumItemId":"i2"}],)"
        "\n \"completed\" : true }";
    ScriptedTransport transport({page_answer(album_state(json::array(), false)), status(200, page)});
    const auto album = album_link::fetch_album(transport, kLink);
    ASSERT_TRUE(album) << album.error().message;
    ASSERT_EQ(album->entries.size(), 2u);
    EXPECT_EQ(album->entries[0].name, "a.jpg");
    EXPECT_EQ(album->entries[0].size, 7u);
    // The address stood only in the first meta, so it is gone with it; the two objects are not
    // merged.
    EXPECT_EQ(album->url("/a.jpg", false), std::nullopt);
    EXPECT_EQ(album->entries[1].name, "b.jpg");
    // 1e3 is not written as an integer, so it does not count as a size and the entry gets 0.
    EXPECT_EQ(album->entries[1].size, 0u);

    // Three texts that are not whole JSON: one with a character after the end, one without its
    // closing brace, and one with a comma before the brace. The first two hold all the frames and
    // still must not be taken for a page.
    for (const std::string& unreadable : {page + "x", page.substr(0, page.size() - 2), std::string(R"({"resources":[],})")}) {
        ScriptedTransport refused({page_answer(album_state(json::array(), false)), status(200, unreadable)});
        const auto read = album_link::fetch_album(refused, kLink);
        ASSERT_FALSE(read) << unreadable;
        EXPECT_TRUE(read.error().message.starts_with("не удалось разобрать ответ альбома: ")) << read.error().message;
    }
}

// Keys repeated inside members the reader never uses, in the embedded state
// and in a list answer, at every depth: the album still opens.
TEST(AlbumReader, RepeatedKeysInsideSkippedMembersAreSkipped) {
    // Written out as text because a json object cannot hold a key twice, so album_state could not
    // build it. The repeats sit in config, user, views and sizes, next to members that the reader
    // does need.
    const std::string state =
        R"({"config":{"a":1,"a":2},"environment":{"sk":"sk-1","rootResourceId":"root","user":[{"u":1,"u":2}]},)"
        R"("resources":{"root":{"hash":"hash-1","completed":false,"children":["f1"],"views":{"v":1,"v":1}},)"
        R"("f1":{"id":"f1","albumItemId":"item-f1","name":"a.jpg","type":"file",)"
        R"("meta":{"original":"https://dl.fake.test/o1","sizes":{"s":{"w":1,"w":2},"s":3}}}}})";
    // Here the repeats are inside a resource and beside the list.
    const std::string list_page =
        R"({"completed":true,"resources":[{"id":"f2","name":"b.jpg","x":{"a":1,"a":2}}],"x":{"a":1,"a":2}})";
    // The state is wrapped by hand, since album_page takes a json value. The tag has only its id
    // and no type, and the reader must find it all the same.
    ScriptedTransport transport(
        {status(200, "<script id=\"store-prefetch\">" + state + "</script>"), status(200, list_page)});
    const auto album = album_link::fetch_album(transport, kLink);
    ASSERT_TRUE(album) << album.error().message;
    ASSERT_EQ(album->entries.size(), 2u);
    EXPECT_EQ(album->entries[0].name, "a.jpg");
    EXPECT_EQ(album->url("/a.jpg", false), "https://dl.fake.test/o1");
    EXPECT_EQ(album->entries[1].name, "b.jpg");

    // With nothing but the repeated key and an empty list, the read still succeeds: an empty album
    // that is completed is not an error.
    ScriptedTransport bare({page_answer(album_state(json::array(), false)),
                            status(200, R"({"completed":true,"resources":[],"x":{"a":1,"a":2}})")});
    const auto empty = album_link::fetch_album(bare, kLink);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->entries.empty());
}

// Each reads one JSON value given as text.
template <class Read>
auto read_one(std::string_view text, Read read) {
    // A fresh reader for each text, so a value left half read cannot disturb the next check.
    kavelon_base::JsonReader reader(text);
    return read(reader);
}

TEST(AlbumReader, IdsAndTimes) {
    const auto id = [](std::string_view text) { return read_one(text, album_link::id_string); };
    // A whole number becomes its decimal text, so 12 and "12" are one id. An empty string is still
    // an id, while null is none.
    EXPECT_EQ(id("12"), "12");
    EXPECT_EQ(id("\"\""), "");
    EXPECT_EQ(id("-3"), std::nullopt);
    EXPECT_EQ(id("1.5"), std::nullopt);
    EXPECT_EQ(id("null"), std::nullopt);
    // A value that is not an object gives a resource without an id and not a failure.
    EXPECT_EQ(read_one("[]", album_link::read_resource).id, std::nullopt);
    const auto time = [](std::string_view text) { return read_one(text, album_link::resource_timestamp); };
    // A negative number is a valid time, before 1970, though it is no id.
    EXPECT_EQ(time("-5"), -5);
    // The fraction is cut off and not rounded: 10.9 seconds give 10.
    EXPECT_EQ(time("\"1970-01-01T00:00:10.9Z\""), 10);
    EXPECT_EQ(time("\"yesterday\""), std::nullopt);
    EXPECT_EQ(time("true"), std::nullopt);
}

}  // namespace
}  // namespace kavelon_desktop
