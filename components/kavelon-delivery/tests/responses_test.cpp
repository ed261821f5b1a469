/*
 * Covers the text a delivery server hands to browsers and DAV clients: error bodies, header
 * values, dates, unique file names and the HTML pages. Most tests are tables of input and exact
 * output, so a changed byte in a reply shows up as a failure. The page tests build a manifest,
 * render it and search the result for fragments. Two of them go further and run external tools,
 * xmllint on whole pages and node on the page's size script, over files in a temporary directory.
 */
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
    // Server errors choose their status by exact message: "busy" gives 429 and "timeout" gives
    // 408, but "Busy" falls through to 500. Changing the case of such a message where it is raised
    // would therefore change the HTTP status. Errors with no status of their own, such as an empty
    // manifest, also give 500.
    const Case cases[] = {
        {DeliveryError::token_rejected(), 401, R"({"error":"pairing token rejected"})"},
        {DeliveryError::session_expired(), 410, R"({"error":"delivery session expired"})"},
        {DeliveryError::session_revoked(), 410, R"({"error":"delivery session revoked"})"},
        {DeliveryError::unknown_object(), 404, R"({"error":"unknown delivery object"})"},
        {DeliveryError::range_not_satisfiable(7), 416, R"({"error":"range not satisfiable for length 7"})"},
        {DeliveryError::malformed_range(), 400, R"({"error":"malformed range header"})"},
        {DeliveryError::state_conflict("Ready", "Delivered"), 409,
         R"({"error":"delivery object is Ready and cannot become Delivered"})"},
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

// An empty accept stands for a request without the header, which is different from a header with
// an empty value.
TEST(WantsHtml, CaseSensitiveSubstringOfVisibleAscii) {
    struct Case {
        std::optional<std::string> accept;
        bool html;
    };
    // Quality values are not weighed, so "text/html;q=0" still counts as wanting HTML. A control
    // byte anywhere disqualifies the whole value, even though the substring is there.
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
    // Cyrillic letters, a tab and a control byte all pass through untouched; escaping covers
    // markup, not unprintable characters.
    const std::string plain = "IMG_0001.JPG жук \t\x01";
    EXPECT_EQ(html_escape(plain), plain);
}

TEST(ContentDisposition, FallbackAndEncodedForms) {
    struct Case {
        std::string name;
        bool inline_;
        std::string value;
    };
    // The quoted fallback replaces each non-ASCII character, not each byte: the four letters of
    // "фото" become four underscores but eight %XX groups. Quotes and backslashes also become
    // underscores, since they would break the quoted string. Control characters are dropped there,
    // and if nothing remains "photo" is used, while the encoded form still keeps them as
    // %01%1F%7F.
    const Case cases[] = {
        {"", false, "attachment; filename=\"photo\"; filename*=UTF-8''photo"},
        {"\x01\x1f\x7f", true, "inline; filename=\"photo\"; filename*=UTF-8''%01%1F%7F"},
        {"фото.jpg", true, "inline; filename=\"____.jpg\"; filename*=UTF-8''%D1%84%D0%BE%D1%82%D0%BE.jpg"},
        {"a \"b\"\\c.jpg", false, "attachment; filename=\"a _b__c.jpg\"; filename*=UTF-8''a%20%22b%22%5Cc.jpg"},
        {"x!#$&+-.^_`|~", true, "inline; filename=\"x!#$&+-.^_`|~\"; filename*=UTF-8''x!#$&+-.^_`|~"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_disposition(c.name, c.inline_), c.value) << c.name;
}

// Stricter than the filename* encoding above, which leaves "&" alone. The slash must become %2F,
// or one name would turn into two path segments.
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
    // Times before 1970 must round down: -1 is 23:59:59 of the previous day, not a negative second
    // of the epoch day. 1969 had 365 days, so -86400 * 365 lands exactly on its first midnight.
    // The 2000 row is a leap day in a century year that is a leap year.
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

// Dereferences the result without a check, so the entries must be ones Manifest::create accepts.
Manifest manifest_of(std::vector<ManifestEntry> entries) { return *Manifest::create(1, std::move(entries)); }

TEST(DavIndex, NamesAreUniqueAndWithoutSeparators) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> dav;
    };
    // The number goes before the extension and skips names already taken: the second "a.jpg" would
    // become "a-2.jpg", which exists, so it gets "a-3.jpg". Separators are replaced before the
    // comparison, which is why "a/b.jpg" and "a\b.jpg" collide. A leading dot does not start an
    // extension, and a bare trailing dot is lost when a number is added, giving "x-2".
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
        // Ids differ even where names repeat, so the names are the only thing that can collide.
        for (std::size_t i = 0; i < c.names.size(); ++i) entries.push_back(entry("id" + std::to_string(i), c.names[i], 1));
        const DavIndex index(manifest_of(entries));
        EXPECT_EQ(index.names(), c.dav);
        // find must return the entry's position in the manifest, so each generated name leads back
        // to its own file.
        for (std::size_t i = 0; i < c.dav.size(); ++i) EXPECT_EQ(index.find(c.dav[i]), i);
        EXPECT_EQ(index.find("nope"), std::nullopt);
    }
}

TEST(TransferPage, EscapesNamesAndKeepsTheTokenInTheScript) {
    auto e1 = entry("id-1", "a\"b&c'd<e>.jpg", 10);
    // This name looks like template placeholders. It must come out literally, which fails if text
    // already inserted into the page is searched for placeholders again.
    auto e2 = entry("id-2", "__ROWS__ __TOKEN__.jpg", 5);
    e2.variant = DeliveryVariant::OriginalAndEdited;
    const std::string page = pages::transfer_page("ABC-DEF", "tok\"en", manifest_of({e1, e2}), i18n::Lang::En);
    // Two entries of 10 and 5 bytes add up to 15 B.
    EXPECT_NE(page.find("<strong>ABC-DEF</strong> · 2 files · 15 B"), std::string::npos);
    EXPECT_NE(page.find("data-name=\"a&quot;b&amp;c&#39;d&lt;e&gt;.jpg\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">a&quot;b&amp;c&#39;d&lt;e&gt;.jpg</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">__ROWS__ __TOKEN__.jpg</span><span class=\"badge\">original+edited"),
              std::string::npos);
    // The quote in the token is escaped for a JavaScript string. This check also gives the next
    // one its meaning: if the token were absent, find and rfind would both return npos and still
    // be equal.
    EXPECT_NE(page.find("const TOKEN = \"tok\\\"en\";"), std::string::npos);
    // The token is nowhere but in the script.
    EXPECT_EQ(page.find("tok\\\"en"), page.rfind("tok\\\"en"));
    EXPECT_GT(page.find("tok\\\"en"), page.find("<script>"));
}

// Both pages are well-formed in both languages.
TEST(TransferPage, PagesAreValidHtml) {
    kavelon_base::TempDir dir;
    for (const i18n::Lang lang : {i18n::Lang::Ru, i18n::Lang::En}) {
        const std::string pages_of[] = {
            pages::transfer_page("ABC-DEF", "token", manifest_of({entry("id-1", "a.jpg", 10)}), lang),
            pages::index_page(lang)};
        for (const std::string& page : pages_of) {
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before xmllint opens it. Each pass overwrites the previous page.
            std::ofstream(dir.path() / "page.html") << page;
            const auto lint =
                kavelon_base::run_tool("xmllint --html --noout " + kavelon_base::shell_quoted(dir.path() / "page.html"));
            // A zero status is not enough, because warnings may leave it at zero; the output must
            // be empty as well.
            EXPECT_EQ(lint.status, 0) << lint.output;
            EXPECT_EQ(lint.output, "");
        }
    }
}

TEST(TransferPage, SpeaksTheBrowsersLanguage) {
    struct Case {
        std::string_view accept_language;
        i18n::Lang lang;
    };
    // Of the two supported languages, the one with the higher quality wins, wherever it stands in
    // the list. German is not supported, so "ru;q=0.5" decides that row. A quality of 0 rules a
    // language out, and with nothing left the page is in English.
    const Case cases[] = {
        {"ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7", i18n::Lang::Ru},
        {"en-GB,en;q=0.9,ru;q=0.8", i18n::Lang::En},
        {"de-DE,de;q=0.9,ru;q=0.5", i18n::Lang::Ru},
        {"ru;q=0.2, en;q=0.8", i18n::Lang::En},
        {"ru;q=0", i18n::Lang::En},
        {"fr-FR", i18n::Lang::En},
        {"", i18n::Lang::En},
    };
    for (const Case& c : cases) EXPECT_EQ(pages::page_lang(c.accept_language), c.lang) << c.accept_language;

    // 494563 / 1024 is about 482.97, shown with one decimal as 483.0, with a comma in Russian.
    const auto manifest = manifest_of({entry("id-1", "a.jpg", 494563)});
    const std::string ru = pages::transfer_page("ABC-DEF", "t", manifest, i18n::Lang::Ru);
    // "{size}" must survive rendering as it stands, because the page's script fills it in.
    for (const char* expected : {"<html lang=\"ru\">", "Код подтверждения: <strong>ABC-DEF</strong> · 1 файл · 483,0 КБ",
                                 "<span class=\"size\">483,0 КБ</span>", ">Сохранить</button>", ">Повторить</button>",
                                 ">Завершить и закрыть сеанс</button>", "\"saved\":\"Сохранено · {size}\""}) {
        EXPECT_NE(ru.find(expected), std::string::npos) << expected;
    }
    const std::string en = pages::transfer_page("ABC-DEF", "t", manifest, i18n::Lang::En);
    for (const char* expected : {"<html lang=\"en\">", "Confirmation code: <strong>ABC-DEF</strong> · 1 file · 483.0 KB",
                                 ">Save</button>", "\"saved\":\"Saved · {size}\""}) {
        EXPECT_NE(en.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(pages::index_page(i18n::Lang::Ru).find(">Подключить</button>"), std::string::npos);
    EXPECT_NE(pages::index_page(i18n::Lang::En).find(">Pair</button>"), std::string::npos);
}

TEST(TransferPage, CountsFilesWithTheirPluralForm) {
    struct Case {
        std::size_t files;
        i18n::Lang lang;
        std::string_view text;
    };
    // Russian chooses the form by the last digits: 21 takes the form of 1 and 22 that of 2, but 11
    // takes the form of 5. The dots around each text anchor the number, so "1 файл" cannot match
    // inside "21 файл".
    const Case cases[] = {
        {1, i18n::Lang::Ru, "· 1 файл ·"},    {2, i18n::Lang::Ru, "· 2 файла ·"},   {5, i18n::Lang::Ru, "· 5 файлов ·"},
        {11, i18n::Lang::Ru, "· 11 файлов ·"}, {21, i18n::Lang::Ru, "· 21 файл ·"},  {22, i18n::Lang::Ru, "· 22 файла ·"},
        {1, i18n::Lang::En, "· 1 file ·"},    {2, i18n::Lang::En, "· 2 files ·"},   {21, i18n::Lang::En, "· 21 files ·"},
    };
    for (const Case& c : cases) {
        std::vector<ManifestEntry> entries;
        for (std::size_t i = 0; i < c.files; ++i) entries.push_back(entry("id" + std::to_string(i), "a.jpg", 1));
        const std::string page = pages::transfer_page("F", "t", manifest_of(entries), c.lang);
        EXPECT_NE(page.find(c.text), std::string::npos) << c.text;
    }
}

// The page's script writes a size exactly as the window does.
TEST(TransferPage, ScriptSizesMatchTheWindow) {
    if (kavelon_base::run_tool("node --version").status != 0) GTEST_SKIP() << "node is not installed";
    // The values sit on and around the unit boundaries 1024, 1048576 and 1073741824. 1280 is
    // exactly 1.25 KB, a tie at one decimal, where C++ and JavaScript formatting can round
    // differently. 1048575 rounds up to the edge of the next unit.
    const std::uint64_t sizes[] = {0,          1,          999,        1000,       1023,       1024,
                                   1280,       1331,       494563,     1048575,    1048576,    1572864,
                                   1073741823, 1073741824, 1610612736, 1084479242, 5368709120, 999999999999};
    kavelon_base::TempDir dir;
    for (const i18n::Lang lang : {i18n::Lang::Ru, i18n::Lang::En}) {
        std::string script = "const T = " + pages::script_texts(lang) + ";\n" + std::string(pages::kSizeScript) +
                             "process.stdout.write([";
        std::string expected;
        for (const std::uint64_t n : sizes) {
            // The comma after the last number is harmless, since JavaScript adds no element for
            // it.
            script += std::to_string(n) + ",";
            // format_size takes no language argument, so the scope object selects it until the end
            // of this iteration.
            const i18n::ScopedLang in(lang);
            expected += i18n::format_size(n) + "\n";
        }
        // join puts newlines only between items, so one more is added to match expected, where
        // each line ends in one.
        script += "].map(fmt).join('\\n') + '\\n');\n";
        std::ofstream(dir.path() / "sizes.js") << script;
        const auto run = kavelon_base::run_tool("node " + kavelon_base::shell_quoted(dir.path() / "sizes.js"));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, expected) << lang.code();
    }
}

}  // namespace
}  // namespace kavelon_delivery::server
