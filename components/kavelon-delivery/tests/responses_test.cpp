#include "kavelon_delivery/server/responses.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/server/dav_index.hpp"
#include "kavelon_delivery/server/pages.hpp"
#include "lan_support.hpp"

namespace kavelon_delivery::server {
namespace {

using namespace responses;
using testing::entry;

TEST(ErrorResponse, StatusAndBodyByKind) {
    struct Case {
        DeliveryError error;
        unsigned status;
        std::string body;
    };
    const Case cases[] = {
        {DeliveryError::token_rejected(), 401, R"({"error":"pairing token rejected"})"},
        {DeliveryError::session_expired(), 410, R"({"error":"delivery session expired"})"},
        {DeliveryError::session_revoked(), 410, R"({"error":"delivery session revoked"})"},
        {DeliveryError::unknown_object(), 404, R"({"error":"unknown delivery object"})"},
        {DeliveryError::range_not_satisfiable(7), 416, R"({"error":"range not satisfiable for length 7"})"},
        {DeliveryError::malformed_range(), 400, R"({"error":"malformed range header"})"},
        {DeliveryError::server("busy"), 429, R"({"error":"delivery server error: busy"})"},
        {DeliveryError::server("timeout"), 408, R"({"error":"delivery server error: timeout"})"},
        {DeliveryError::server("Busy"), 500, R"({"error":"delivery server error: Busy"})"},
        {DeliveryError::empty_manifest(), 500, R"({"error":"the delivery manifest is empty"})"},
        {DeliveryError::crypto(), 500, R"({"error":"cryptographic operation failed"})"},
    };
    for (const auto& c : cases) {
        const Response r = error_response(c.error);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.headers.get("content-type"), "application/json");
    }
}

TEST(WantsHtml, CaseSensitiveSubstringOfVisibleAscii) {
    struct Case {
        std::optional<std::string> accept;
        bool html;
    };
    const Case cases[] = {{"text/html,application/xhtml+xml;q=0.9,*/*;q=0.8", true},
                          {"application/json", false},
                          {"TEXT/HTML", false},
                          {std::nullopt, false},
                          {"text/html\x01", false},
                          {"*/*;q=0.1, text/html;q=0", true}};
    for (const auto& c : cases) {
        Headers h;
        if (c.accept) h.add("Accept", *c.accept);
        EXPECT_EQ(wants_html(h), c.html) << c.accept.value_or("<none>");
    }
}

TEST(HtmlEscape, OnlyTheFiveCharacters) {
    EXPECT_EQ(html_escape(R"(a"b&c'd<e>f)"), "a&quot;b&amp;c&#39;d&lt;e&gt;f");
    const std::string plain = "IMG_0001.JPG жук \t\x01";
    EXPECT_EQ(html_escape(plain), plain);
}

TEST(ContentDisposition, FallbackAndEncodedForms) {
    struct Case {
        std::string name;
        bool inline_;
        std::string value;
    };
    const Case cases[] = {
        {"", false, "attachment; filename=\"photo\"; filename*=UTF-8''photo"},
        {"\x01\x1f\x7f", true, "inline; filename=\"photo\"; filename*=UTF-8''%01%1F%7F"},
        {"фото.jpg", true, "inline; filename=\"____.jpg\"; filename*=UTF-8''%D1%84%D0%BE%D1%82%D0%BE.jpg"},
        {"a \"b\"\\c.jpg", false, "attachment; filename=\"a _b__c.jpg\"; filename*=UTF-8''a%20%22b%22%5Cc.jpg"},
        {"x!#$&+-.^_`|~", true, "inline; filename=\"x!#$&+-.^_`|~\"; filename*=UTF-8''x!#$&+-.^_`|~"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_disposition(c.name, c.inline_), c.value) << c.name;
}

TEST(PercentEncodeSegment, UnreservedBytesOnly) {
    EXPECT_EQ(percent_encode_segment("a b&c"), "a%20b%26c");
    EXPECT_EQ(percent_encode_segment("a~b-c.d_e"), "a~b-c.d_e");
    EXPECT_EQ(percent_encode_segment("ж/"), "%D0%B6%2F");
}

TEST(Dates, ArchiveNameAndHttpDateInUtc) {
    struct Case {
        std::int64_t t;
        std::string archive;
        std::string http;
    };
    const Case cases[] = {
        {0, "kavelon-1970-01-01_00-00-00.zip", "Thu, 01 Jan 1970 00:00:00 GMT"},
        {1'700'000'000, "kavelon-2023-11-14_22-13-20.zip", "Tue, 14 Nov 2023 22:13:20 GMT"},
        {951'782'400, "kavelon-2000-02-29_00-00-00.zip", "Tue, 29 Feb 2000 00:00:00 GMT"},
        {-1, "kavelon-1969-12-31_23-59-59.zip", "Wed, 31 Dec 1969 23:59:59 GMT"},
        {-86'400 * 365, "kavelon-1969-01-01_00-00-00.zip", "Wed, 01 Jan 1969 00:00:00 GMT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive_file_name(c.t), c.archive);
        EXPECT_EQ(http_date(c.t), c.http);
    }
}

Manifest manifest_of(std::vector<ManifestEntry> entries) { return *Manifest::create(1, std::move(entries)); }

TEST(DavIndex, NamesAreUniqueAndWithoutSeparators) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> dav;
    };
    const Case cases[] = {
        {{"IMG_1.JPG", "IMG_1.JPG", "IMG_1.JPG"}, {"IMG_1.JPG", "IMG_1-2.JPG", "IMG_1-3.JPG"}},
        {{"a-2.jpg", "a.jpg", "a.jpg"}, {"a-2.jpg", "a.jpg", "a-3.jpg"}},
        {{"a/b.jpg", "a\\b.jpg"}, {"a_b.jpg", "a_b-2.jpg"}},
        {{"", ""}, {"photo", "photo-2"}},
        {{"x.", "x."}, {"x.", "x-2"}},
        {{".hidden", ".hidden"}, {".hidden", ".hidden-2"}},
        {{"x", "x.", "x"}, {"x", "x.", "x-2"}},
        {{" a ", " a "}, {" a ", " a -2"}},
    };
    for (const auto& c : cases) {
        std::vector<ManifestEntry> entries;
        for (std::size_t i = 0; i < c.names.size(); ++i) entries.push_back(entry("id" + std::to_string(i), c.names[i], 1));
        const DavIndex index(manifest_of(entries));
        EXPECT_EQ(index.names(), c.dav);
        for (std::size_t i = 0; i < c.dav.size(); ++i) EXPECT_EQ(index.find(c.dav[i]), i);
        EXPECT_EQ(index.find("nope"), std::nullopt);
    }
}

TEST(TransferPage, FillsEveryPlaceholderOnceAndEscapesNames) {
    auto e1 = entry("id-1", "a\"b&c'd<e>.jpg", 10);
    auto e2 = entry("id-2", "__ROWS__ __TOKEN__.jpg", 5);
    e2.variant = DeliveryVariant::OriginalAndEdited;
    const std::string page = pages::transfer_page("ABC-DEF", "tok\"en", manifest_of({e1, e2}));
    for (const char* p : {"__FINGERPRINT__", "__TOTAL__", "__BYTES__"}) EXPECT_EQ(page.find(p), std::string::npos);
    EXPECT_NE(page.find("<strong>ABC-DEF</strong> · 2 files · 15 B"), std::string::npos);
    EXPECT_NE(page.find("data-name=\"a&quot;b&amp;c&#39;d&lt;e&gt;.jpg\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">a&quot;b&amp;c&#39;d&lt;e&gt;.jpg</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">__ROWS__ __TOKEN__.jpg</span><span class=\"badge\">original+edited"),
              std::string::npos);
    EXPECT_NE(page.find("const TOKEN = \"tok\\\"en\";"), std::string::npos);
    // The token is nowhere but in the script.
    EXPECT_EQ(page.find("tok\\\"en"), page.rfind("tok\\\"en"));
    EXPECT_GT(page.find("tok\\\"en"), page.find("<script>"));

    kavelon_base::TempDir dir;
    std::ofstream(dir.path() / "page.html") << page;
    const auto lint = kavelon_base::run_tool("xmllint --html --noout " + kavelon_base::shell_quoted(dir.path() / "page.html"));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
    std::ofstream(dir.path() / "index.html") << pages::kIndexPage;
    const auto index = kavelon_base::run_tool("xmllint --html --noout " + kavelon_base::shell_quoted(dir.path() / "index.html"));
    EXPECT_EQ(index.status, 0) << index.output;
}

}  // namespace
}  // namespace kavelon_delivery::server
