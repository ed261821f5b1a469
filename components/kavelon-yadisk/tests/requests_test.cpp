/*
 * Pins down the text that goes to and comes from the Disk API, with no transport involved. One
 * group of tests compares built URLs with their exact queries, another turns paths from answers
 * into RemotePath values, and the last decides which links from answers may be followed. The cases
 * are tables in which a null expected text stands for a refusal.
 */
#include <gtest/gtest.h>

#include "kavelon_yadisk/api.hpp"

namespace {

using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryErrorKind;
namespace api = kavelon_yadisk::api;

// For literals known to be valid: value() throws if the text is refused.
RemotePath path(std::string_view text) { return RemotePath::parse(text).value(); }

// Splits off the query after checking base, resource and question mark. A wrong prefix is recorded
// as a failure without ending the test, so the cut is limited to the length of the URL; substr
// would throw past its end.
std::string query_of(const std::string& url, std::string_view resource) {
    const std::string prefix = std::string(api::kBaseUrl) + "/disk/" + std::string(resource) + "?";
    EXPECT_TRUE(url.starts_with(prefix)) << url;
    return url.substr(std::min(prefix.size(), url.size()));
}

// The URL is already built when the row is made; the loop only takes it apart and compares.
struct UrlCase {
    const char* name;
    std::string url;
    const char* resource;
    const char* query;
};

// Paths on the user's own disk get the disk: scheme, written disk%3A, while trash and public paths
// stay bare: /x.jpg becomes disk%3A%2Fx.jpg in one and %2Fx.jpg in the other. The builders take
// offset before limit but write limit first, so the arguments 5, 0 give limit=0&offset=5.
TEST(DiskRequests, EveryBuilderWritesItsResourceAndKeysInOrder) {
    const UrlCase cases[] = {
        {"cyrillic folder with a space", api::list_folder_url(path("/Фото 2024"), 0, 1000), "resources",
         "path=disk%3A%2F%D0%A4%D0%BE%D1%82%D0%BE+2024&limit=1000&offset=0"},
        {"root", api::list_folder_url(RemotePath::root(), 0, 1000), "resources",
         "path=disk%3A%2F&limit=1000&offset=0"},
        {"reserved marks", api::list_folder_url(path("/~!()*"), 5, 0), "resources",
         "path=disk%3A%2F%7E%21%28%29*&limit=0&offset=5"},
        {"stream", api::list_stream_url(2000, 1000), "resources/files",
         "media_type=image&limit=1000&offset=2000"},
        {"trash listing", api::trash_list_url(0, 0), "trash/resources", "limit=0&offset=0"},
        {"restore keeps the path bare", api::trash_restore_url("/a.jpg", false), "trash/resources/restore",
         "path=%2Fa.jpg&overwrite=false"},
        {"to the trash", api::trash_url(path("/a b.jpg")), "resources",
         "path=disk%3A%2Fa+b.jpg&permanently=false"},
        {"download", api::download_url(path("/x.jpg")), "resources/download", "path=disk%3A%2Fx.jpg"},
        {"upload", api::upload_url(path("/x.zip"), true), "resources/upload",
         "path=disk%3A%2Fx.zip&overwrite=true"},
        {"copy", api::copy_url(path("/a/c.jpg"), path("/Album/c.jpg"), false), "resources/copy",
         "from=disk%3A%2Fa%2Fc.jpg&path=disk%3A%2FAlbum%2Fc.jpg&overwrite=false"},
        {"public key with + and =", api::public_list_url("ab+c/d=", RemotePath::root(), 0, 1000),
         "public/resources", "public_key=ab%2Bc%2Fd%3D&path=%2F&limit=1000&offset=0"},
        {"public download", api::public_download_url("KEY", path("/sub/x.jpg")), "public/resources/download",
         "public_key=KEY&path=%2Fsub%2Fx.jpg"},
        {"resources pairs", api::resources_url({{"path", "disk:/New"}}), "resources", "path=disk%3A%2FNew"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_of(c.url, c.resource), c.query) << c.name;
    }
}

// Letters, digits and the marks * - . _ pass through, a space becomes a plus, and every other byte
// becomes a percent sign with two upper-case digits. The tilde is escaped too, unlike in ordinary
// URL encoding, and bytes above 0x7f are taken one by one.
TEST(DiskRequests, FormEncodingKeepsOnlyTheUnreservedSet) {
    std::string out;
    api::append_form_encoded(out, "aZ09*-._ ~'\n\x7f\xff");
    EXPECT_EQ(out, "aZ09*-._+%7E%27%0A%7F%FF");
}

struct PathCase {
    const char* text;
    const char* expected;  // nullptr: refused
};

// The disk: prefix is optional and is removed once, so disk:disk:/a leaves a relative path and is
// refused. Empty and single-dot segments drop out, as in /a/./b//c giving /a/b/c, but a double-dot
// segment is refused, not resolved.
TEST(DiskPaths, PathsFromAnswers) {
    const PathCase cases[] = {
        {"disk:/a/./b//c", "/a/b/c"}, {"/a", "/a"},          {"disk://", "/"},
        {"disk:/.", "/"},             {"disk:", nullptr},     {"disk:a", nullptr},
        {"trash:/a", nullptr},        {"disk:/a/../b", nullptr}, {"disk:disk:/a", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = api::to_remote_path(c.text);
        if (c.expected == nullptr) {
            ASSERT_FALSE(result) << c.text;
            EXPECT_EQ(result.error().kind, RepositoryErrorKind::InvalidResponse) << c.text;
            EXPECT_TRUE(result.error().message().starts_with("некорректный ответ сервиса: ")) << c.text;
        } else {
            ASSERT_TRUE(result) << c.text;
            EXPECT_EQ(result->text(), c.expected) << c.text;
        }
    }
    // Nothing after the prefix and a relative path are told apart by their messages.
    EXPECT_EQ(api::to_remote_path("disk:a").error().message(),
              "некорректный ответ сервиса: invalid remote path: path must be absolute (start with '/')");
    EXPECT_EQ(api::to_remote_path("disk:").error().message(),
              "некорректный ответ сервиса: remote path must not be empty");
}

// Joining to the root must not double the slash. A slash inside the name is kept and leads to a
// deeper path, while a name of two dots is refused.
TEST(DiskPaths, JoinNamesAChild) {
    EXPECT_EQ(api::join_path(RemotePath::root(), "x.jpg")->text(), "/x.jpg");
    EXPECT_EQ(api::join_path(path("/Album"), "x.jpg")->text(), "/Album/x.jpg");
    EXPECT_EQ(api::join_path(path("/Album"), "a/b.jpg")->text(), "/Album/a/b.jpg");
    EXPECT_FALSE(api::join_path(path("/Album"), ".."));
}

struct LinkCase {
    const char* link;
    const char* accepted;  // the returned text; nullptr: refused
};

// Takes the table by reference so that its size is deduced, and the check as a function pointer so
// that both link checks share the loop. All refusals of one check must carry the same detail.
template <std::size_t N>
void expect_links(std::expected<std::string, kavelon_domain::RepositoryError> (*check)(std::string_view),
                  const LinkCase (&cases)[N], std::string_view refusal) {
    for (const auto& c : cases) {
        const auto result = check(c.link);
        if (c.accepted == nullptr) {
            ASSERT_FALSE(result) << c.link;
            EXPECT_EQ(result.error().detail, refusal) << c.link;
        } else {
            ASSERT_TRUE(result) << c.link;
            EXPECT_EQ(*result, c.accepted);
        }
    }
}

// An accepted link comes back unchanged, down to the case of its host and an explicit port 443.
// Another scheme or port, user information, a missing host and a fragment, even an empty one, are
// refused.
TEST(DiskLinks, FileLinks) {
    const LinkCase cases[] = {
        {"https://dl.fake.test/get/x?sig=1&a=b", "https://dl.fake.test/get/x?sig=1&a=b"},
        {"https://dl.fake.test:443/x", "https://dl.fake.test:443/x"},
        {"HTTPS://Dl.Fake.Test/x", "HTTPS://Dl.Fake.Test/x"},
        {"https://dl.fake.test", "https://dl.fake.test"},
        {"http://dl.fake.test/x", nullptr},
        {"https://dl.fake.test:8443/x", nullptr},
        {"https://user@dl.fake.test/x", nullptr},
        {"https://:secret@dl.fake.test/x", nullptr},
        {"https://dl.fake.test/x#", nullptr},
        {"https://dl.fake.test/x#part", nullptr},
        {"/get/x", nullptr},
        {"//dl.fake.test/x", nullptr},
        {"", nullptr},
        {"ftp://dl.fake.test/x", nullptr},
    };
    expect_links(api::checked_link, cases, "ссылка на файл указывает не на защищённый адрес; запрос отклонён");
}

// An accepted link comes back normalised: lower-case host, no default port, dot segments resolved.
// Resolving comes before the path check, so x/../operations/abc passes as operations/abc. The host
// must match as a whole, because the status requests sent to this link carry the token.
TEST(DiskLinks, OperationLinks) {
    const LinkCase cases[] = {
        {"https://cloud-api.yandex.net/v1/disk/operations/abc", "https://cloud-api.yandex.net/v1/disk/operations/abc"},
        {"HTTPS://Cloud-API.yandex.net:443/v1/disk/operations/abc?x=1",
         "https://cloud-api.yandex.net/v1/disk/operations/abc?x=1"},
        {"https://cloud-api.yandex.net/v1/disk/x/../operations/abc",
         "https://cloud-api.yandex.net/v1/disk/operations/abc"},
        {"https://cloud-api.yandex.net/v1/disk/operations", nullptr},
        {"https://cloud-api.yandex.net/v1/disk/resources/abc", nullptr},
        {"https://dl.fake.test/v1/disk/operations/abc", nullptr},
        {"https://cloud-api.yandex.net.fake.test/v1/disk/operations/abc", nullptr},
        {"http://cloud-api.yandex.net/v1/disk/operations/abc", nullptr},
        {"https://cloud-api.yandex.net:8443/v1/disk/operations/abc", nullptr},
        {"https://u:p@cloud-api.yandex.net/v1/disk/operations/abc", nullptr},
        {"https://cloud-api.yandex.net/v1/disk/operations/abc#", nullptr},
        {"/v1/disk/operations/abc", nullptr},
    };
    expect_links(api::operation_url, cases, "ссылка на операцию указывает не на Yandex Disk API; запрос отклонён");
}

}  // namespace
