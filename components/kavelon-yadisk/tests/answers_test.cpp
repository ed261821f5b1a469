/*
 * Checks how the api functions read the service's answers: pages, trash lists, links, operation
 * statuses, dates and error bodies. The functions take text and return values, so the tests need
 * no network or client. Most tests run a table of cases in a loop and print the case's name or
 * input on failure. The entry and listing helpers build a valid body, so a case spells out only
 * the members it is about.
 */
#include <gtest/gtest.h>

#include <string>

#include "kavelon_yadisk/api.hpp"

namespace {

using kavelon_domain::RepositoryError;
using kavelon_domain::RepositoryErrorKind;
using kavelon_domain::ResourceKind;
using kavelon_domain::Timestamp;
using kavelon_domain::UploadMethod;
namespace api = kavelon_yadisk::api;

// Adds the given members after a valid name and path; the comma appears only if there are any. A
// case can therefore repeat "name" to make a duplicate, but one without a path has to write its
// own entry.
std::string entry(std::string_view members) {
    return R"({"name":"a.jpg","path":"disk:/a.jpg")" + std::string(members.empty() ? "" : ",") +
           std::string(members) + "}";
}

std::string listing(std::string_view items) { return R"({"_embedded":{"items":[)" + std::string(items) + "]}}"; }

// total is nullopt when the page must not claim to know the number of items, which differs from a
// total of 0.
struct PageCase {
    const char* name;
    std::string body;
    std::size_t items;
    std::optional<std::uint64_t> total;
};

// Missing or null containers count as an empty page rather than an error, and unknown members are
// skipped at whatever depth they stand.
TEST(DiskAnswers, PageShapes) {
    const PageCase cases[] = {
        {"no _embedded", "{}", 0, std::nullopt},
        {"null _embedded", R"({"_embedded":null})", 0, std::nullopt},
        {"total without items", R"({"_embedded":{"total":7}})", 0, 7},
        {"null total", R"({"_embedded":{"items":[],"total":null}})", 0, std::nullopt},
        {"unknown members at every level",
         R"({"x":[1,{"y":null}],"_embedded":{"limit":20,"items":[{"name":"a","path":"/a","extra":{"z":1}}]}})", 1,
         std::nullopt},
        {"white space around", " \n\t" + listing(entry("")) + "\r\n ", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        // The bodies give no offset, so the 40 checked below can only come from this argument.
        const auto page = api::parse_page(c.body, 40, 20);
        ASSERT_TRUE(page) << c.name << ": " << page.error().message();
        EXPECT_EQ(page->items.size(), c.items) << c.name;
        EXPECT_EQ(page->total, c.total) << c.name;
        EXPECT_EQ(page->offset, 40u) << c.name;
        EXPECT_EQ(page->limit, 20u) << c.name;
    }
}

// First an entry with its optional members filled in, then one that leaves most of them out.
TEST(DiskAnswers, EntryMembers) {
    const auto page = api::parse_page(listing(entry(R"("type":"dir","size":12,"mime_type":null,)"
                                                    R"("created":"2024-05-01T10:00:00+03:00",)"
                                                    R"("modified":"2024-05-01T07:00:00.999Z","md5":"ab")")),
                                      0, 1000);
    ASSERT_TRUE(page) << page.error().message();
    const auto& e = page->items.at(0);
    EXPECT_EQ(e.path.text(), "/a.jpg");
    EXPECT_EQ(e.name, "a.jpg");
    EXPECT_EQ(e.kind, ResourceKind::Dir);
    EXPECT_EQ(e.size, 12u);
    EXPECT_EQ(e.mime_type, std::nullopt);
    // Both dates are the same moment: 10:00 at +03:00 is 07:00 UTC, and the .999 of the second one
    // is dropped.
    EXPECT_EQ(e.created, Timestamp(1714546800));
    EXPECT_EQ(e.modified, Timestamp(1714546800));
    EXPECT_EQ(e.md5, "ab");

    // An unreadable date gives no date instead of failing the page. A missing type means a file,
    // and a missing size means 0.
    const auto plain = api::parse_page(listing(entry(R"("created":"yesterday","modified":null)")), 0, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->items.at(0).kind, ResourceKind::File);
    EXPECT_EQ(plain->items.at(0).size, 0u);
    EXPECT_EQ(plain->items.at(0).created, std::nullopt);
}

// detail_start is only the beginning of the expected detail, because reader errors go on with a
// line and column.
struct RefusedCase {
    const char* name;
    std::string body;
    const char* detail_start;
};

// One bad entry refuses the whole page, even when the others are good. A null is refused for type
// and size, though the previous test accepts it for mime_type and modified. Type names are
// case-sensitive, and anything but white space after the JSON value is an error.
TEST(DiskAnswers, RefusedPages) {
    const RefusedCase cases[] = {
        {"null type", listing(entry(R"("type":null)")), "invalid type: null"},
        {"type in capitals", listing(entry(R"("type":"Dir")")), "неизвестный тип ресурса: Dir"},
        {"null size", listing(entry(R"("size":null)")), "invalid type: null"},
        {"negative size", listing(entry(R"("size":-1)")), "invalid value: integer `-1`"},
        {"fractional size", listing(entry(R"("size":1.5)")), "invalid type: floating point `1.5`"},
        {"duplicate member", listing(entry(R"("name":"b")")), "duplicate field `name`"},
        {"missing path", listing(R"({"name":"a"})"), "missing field `path`"},
        {"relative path", listing(R"({"name":"a","path":"disk:a"})"), "invalid remote path"},
        {"second value", listing(entry("")) + " {}", "trailing characters"},
        {"text after", listing(entry("")) + "x", "trailing characters"},
        {"one bad entry of two", listing(entry("") + R"(,{"name":"b","path":"b"})"), "invalid remote path"},
    };
    for (const auto& c : cases) {
        const auto page = api::parse_page(c.body, 0, 1000);
        ASSERT_FALSE(page) << c.name;
        EXPECT_EQ(page.error().kind, RepositoryErrorKind::InvalidResponse) << c.name;
        EXPECT_TRUE(page.error().detail.starts_with(c.detail_start)) << c.name << ": " << page.error().detail;
    }
    // Pins the full message, position included. Column 76 is the colon after the second "md5", so
    // a change to entry or listing that alters their length moves this number.
    EXPECT_EQ(api::parse_page(listing(entry(R"("md5":"x","md5":"y")")), 0, 1).error().message(),
              "некорректный ответ сервиса: duplicate field `md5` at line 1 column 76");
}

// The body's total of 5 must not reach the page, and the offset comes from the argument. A missing
// items list is an empty page, while a null one is an error.
TEST(DiskAnswers, FilesPageNeverHasATotal) {
    const auto page = api::parse_files_page(R"({"items":[{"name":"a","path":"/a"}],"total":5,"limit":1})", 3, 1);
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->total, std::nullopt);
    EXPECT_EQ(page->offset, 3u);
    EXPECT_TRUE(api::parse_files_page("{}", 0, 1)->items.empty());
    EXPECT_FALSE(api::parse_files_page(R"({"items":null})", 0, 1));
}

// The path may start with "trash:" or "disk:", and either prefix is removed. A null origin_path is
// allowed and stays empty.
TEST(DiskAnswers, TrashPrefixes) {
    const auto trash = api::parse_trash_page(
        R"({"_embedded":{"total":9,"items":[
            {"name":"x.jpg","path":"trash:/x.jpg","origin_path":"disk:/P/x.jpg","deleted":"2024-01-01T00:00:00Z","size":3},
            {"name":"x","path":"disk:/x","type":"dir","origin_path":null},
            {"name":"t","path":"trash:"}]}})");
    ASSERT_FALSE(trash);  // "trash:" alone keeps its text, which is not absolute
    // The same first two entries without the third, which shows that the third alone made the list
    // above fail.
    const auto ok = api::parse_trash_page(
        R"({"_embedded":{"items":[
            {"name":"x.jpg","path":"trash:/x.jpg","origin_path":"disk:/P/x.jpg","deleted":"2024-01-01T00:00:00Z","size":3},
            {"name":"x","path":"disk:/x","type":"dir","origin_path":null}]}})");
    ASSERT_TRUE(ok) << ok.error().message();
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0].path.text(), "/x.jpg");
    EXPECT_EQ((*ok)[0].origin_path->text(), "/P/x.jpg");
    // Midnight UTC on 1 January 2024.
    EXPECT_EQ((*ok)[0].deleted, Timestamp(1704067200));
    EXPECT_EQ((*ok)[0].size, 3u);
    EXPECT_EQ((*ok)[1].path.text(), "/x");
    EXPECT_EQ((*ok)[1].kind, ResourceKind::Dir);
    EXPECT_EQ((*ok)[1].origin_path, std::nullopt);

    EXPECT_TRUE(api::parse_trash_page(R"({"_embedded":null})")->empty());
    // A relative origin_path is refused, so null is the way to say there is none.
    EXPECT_FALSE(api::parse_trash_page(R"({"_embedded":{"items":[{"name":"x","path":"trash:/x","origin_path":"x"}]}})"));
}

// Links must be https to be accepted, for downloads and uploads alike. Error texts are compared in
// full here, so a change of wording in the translations breaks this test.
TEST(DiskAnswers, LinksAndStatuses) {
    EXPECT_EQ(api::parse_href(R"({"href":"https://dl.fake.test/x","method":"GET"})").value(),
              "https://dl.fake.test/x");
    EXPECT_EQ(api::parse_href(R"({"href":"http://dl.fake.test/x"})").error().detail,
              "ссылка на файл указывает не на защищённый адрес; запрос отклонён");
    // The position is that of the closing brace, where the reader learns that href is missing.
    EXPECT_EQ(api::parse_href("{}").error().detail, "missing field `href` at line 1 column 2");

    struct UploadCase {
        const char* body;
        // nullopt means the answer must be refused, and detail then holds the expected text; for
        // accepted cases detail is not looked at.
        std::optional<UploadMethod> method;
        const char* detail;
    };
    // A missing or null method means PUT, and names are matched with their case. The last case has
    // both a plain http link and an unknown method: the link's error is expected, so the link is
    // checked first.
    const UploadCase uploads[] = {
        {R"({"href":"https://up.fake.test/u","method":"POST"})", UploadMethod::Post, ""},
        {R"({"href":"https://up.fake.test/u"})", UploadMethod::Put, ""},
        {R"({"href":"https://up.fake.test/u","method":null})", UploadMethod::Put, ""},
        {R"({"href":"https://up.fake.test/u","method":"PATCH"})", std::nullopt,
         "неподдерживаемый метод загрузки: PATCH"},
        {R"({"href":"https://up.fake.test/u","method":"put"})", std::nullopt,
         "неподдерживаемый метод загрузки: put"},
        {R"({"href":"http://up.fake.test/u","method":"put"})", std::nullopt,
         "ссылка на файл указывает не на защищённый адрес; запрос отклонён"},
    };
    for (const auto& u : uploads) {
        const auto target = api::parse_upload_link(u.body);
        if (u.method) {
            ASSERT_TRUE(target) << u.body;
            EXPECT_EQ(target->method, *u.method) << u.body;
        } else {
            ASSERT_FALSE(target) << u.body;
            EXPECT_EQ(target.error().detail, u.detail) << u.body;
        }
    }

    EXPECT_EQ(api::parse_operation_status(R"({"status":"in-progress"})"), api::OperationStatus::InProgress);
    EXPECT_EQ(api::parse_operation_status(R"({"status":"success"})"), api::OperationStatus::Success);
    EXPECT_EQ(api::parse_operation_status(R"({"status":"failed"})"), api::OperationStatus::Failed);
    // Status names are case-sensitive, and an unknown one is an error rather than "in progress",
    // which would keep the client polling.
    EXPECT_EQ(api::parse_operation_status(R"({"status":"SUCCESS"})").error().detail,
              "неизвестный статус операции: SUCCESS");
    EXPECT_FALSE(api::parse_operation_status(R"({"status":null})"));
}

// Covers lower-case "t" and "z", a negative offset, a leap day in a leap and a common year, and
// shapes that come close to the format. "-00:30" lies west of UTC, so midnight there is 1800
// seconds after the epoch.
TEST(DiskAnswers, Rfc3339Dates) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2024-05-01T10:00:00+03:00", 1714546800},
        {"2024-05-01t07:00:00z", 1714546800},
        {"1970-01-01T00:00:00-00:30", 1800},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},
        {"2024-05-01 10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00+0300", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(api::parse_rfc3339(text), seconds) << text;
}

// expected is compared as a whole error, so a case pins the kind and status along with the text.
struct ErrorCase {
    const char* name;
    std::uint16_t status;
    std::string body;
    RepositoryError expected;
};

// Shows the order description, message, error, and that null moves on to the next while an empty
// string is kept. A body that can't be read as an error object, such as one with a duplicate
// member, is shown as its own text.
TEST(DiskErrors, MapError) {
    const ErrorCase cases[] = {
        {"401", 401, R"({"description":"x"})", RepositoryError::unauthorized()},
        {"403 not read", 403, "<html>", RepositoryError::unauthorized()},
        {"all three", 404, R"({"message":"M","description":"D","error":"E"})", RepositoryError::api(404, "D")},
        {"message and error", 404, R"({"message":"M","error":"E"})", RepositoryError::api(404, "M")},
        {"only error", 404, R"({"error":"E"})", RepositoryError::api(404, "E")},
        {"null description", 409, R"({"description":null,"error":"E"})", RepositoryError::api(409, "E")},
        {"empty description", 409, R"({"description":"","error":"E"})", RepositoryError::api(409, "")},
        {"plain text", 502, "  Bad Gateway \n", RepositoryError::api(502, "Bad Gateway")},
        {"empty object", 500, "{}", RepositoryError::api(500, "{}")},
        {"empty body", 500, "", RepositoryError::api(500, "")},
        {"duplicate member", 500, R"({"error":"a","error":"b"})", RepositoryError::api(500, R"({"error":"a","error":"b"})")},
        {"invalid bytes", 500, "a\xff" "b", RepositoryError::api(500, "a\uFFFDb")},
    };
    for (const auto& c : cases) EXPECT_EQ(api::map_error(c.status, c.body), c.expected) << c.name;
    EXPECT_EQ(api::map_error(503, R"({"message":"later"})").message(), "ошибка API (503): later");
}

// Uses a page of over a megabyte with two-byte letters, so a cut made by bytes would give a
// different count. The leading line break must be trimmed and not counted.
TEST(DiskErrors, LongBodyIsCutAtACharacter) {
    std::string html = "\n<html>";
    while (html.size() < (1u << 20)) html += "<p>Страница прокси</p>";
    const RepositoryError error = api::map_error(502, html);
    EXPECT_EQ(error.kind, RepositoryErrorKind::Api);
    EXPECT_TRUE(error.detail.starts_with("<html><p>Страница")) << error.detail.substr(0, 40);
    EXPECT_TRUE(error.detail.ends_with("…"));
    // Takes off the ellipsis by its size in bytes, so that it isn't counted as one of the 500.
    const std::string cut = error.detail.substr(0, error.detail.size() - std::string("…").size());
    std::size_t chars = 0;
    // UTF-8 continuation bytes have 10 as their top bits; counting the other bytes counts
    // characters.
    for (const unsigned char c : cut) chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(chars, 500u);

    // The limit itself: 500 characters stay whole, with the spaces around them trimmed first, and
    // the 501st brings the ellipsis.
    const std::string exactly(500, 'x');
    EXPECT_EQ(api::map_error(500, " " + exactly + " ").detail, exactly);
    EXPECT_EQ(api::map_error(500, exactly + "y").detail, exactly + "…");
}

}  // namespace
