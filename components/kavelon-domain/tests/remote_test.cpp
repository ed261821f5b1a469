/*
 * Checks the value types for remote storage: turning text into paths and album names, telling
 * photos from other entries, building revision keys, computing the next page of a listing and the
 * wording of errors. Parsers are run over tables in which a row expects either a cleaned value or
 * an exact error message. The paging test feeds pages with chosen offset, limit, count and total,
 * and checks which request follows or that the listing ends. The tests share no state.
 */
#include "kavelon_domain/remote.hpp"

#include <gtest/gtest.h>

#include "kavelon_domain/photo_repository.hpp"

namespace kavelon_domain {
namespace {

TEST(RemotePathParse, NormalisesOrRefuses) {
    // A row holds either the expected path or the expected message. Parsing trims outer blanks,
    // then drops empty and '.' segments, so "  /Фото//2024/./a.jpg/ " gives "/Фото/2024/a.jpg".
    // Segments of '..' are refused rather than resolved, even in "/..", while "..." is an ordinary
    // name.
    const struct {
        std::string text;
        std::optional<std::string> path;
        std::string error;
    } cases[] = {
        {"  /Фото//2024/./a.jpg/ ", "/Фото/2024/a.jpg", ""},
        {"/", "/", ""},
        {"//", "/", ""},
        {"/./.", "/", ""},
        {"/a b/c", "/a b/c", ""},
        {"/...", "/...", ""},
        {"Фото/a.jpg", std::nullopt, "invalid remote path: path must be absolute (start with '/')"},
        {"disk:/a", std::nullopt, "invalid remote path: path must be absolute (start with '/')"},
        {"/a/../b", std::nullopt, "invalid remote path: path must not contain '..' segments"},
        {"/..", std::nullopt, "invalid remote path: path must not contain '..' segments"},
        {"", std::nullopt, "remote path must not be empty"},
        {" \t\n", std::nullopt, "remote path must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = RemotePath::parse(c.text);
        // Must stop the test on a mismatch, because the branches below read the value or the error
        // that this check proves to be present.
        ASSERT_EQ(p.has_value(), c.path.has_value());
        if (p) {
            EXPECT_EQ(p->text(), *c.path);
        } else {
            EXPECT_EQ(p.error().message(), c.error);
        }
    }
    // Errors are also compared as objects, so code may test for a certain error without reading
    // its text.
    EXPECT_EQ(RemotePath::parse("a").error(),
              DomainError::invalid_remote_path("path must be absolute (start with '/')"));
    EXPECT_EQ(RemotePath::parse(" ").error(), DomainError::empty("remote path"));
}

TEST(RemotePathUri, RoundTripAndRefusals) {
    // Two or three slashes after the scheme lead to the same path; the leading slash is added when
    // it is absent.
    EXPECT_EQ(RemotePath::from_uri_path("yadisk:///Фото/a.jpg")->text(), "/Фото/a.jpg");
    EXPECT_EQ(RemotePath::from_uri_path("yadisk://Фото/a.jpg")->text(), "/Фото/a.jpg");
    EXPECT_EQ(RemotePath::from_uri_path("yadisk://")->text(), "/");
    EXPECT_FALSE(RemotePath::from_uri_path("yadisk://a/../b"));
    EXPECT_FALSE(RemotePath::from_uri_path("/home/u/a.jpg"));
    // The scheme is matched with its case, and a local path without the scheme is refused as well.
    EXPECT_FALSE(RemotePath::from_uri_path("YADISK://a"));
    // The byte FF cannot occur in UTF-8, so the address is refused instead of being passed on
    // damaged.
    EXPECT_FALSE(RemotePath::from_uri_path("yadisk://a\xFF"));
    const auto p = RemotePath::parse("/Фото/a.jpg");
    EXPECT_EQ(p->as_uri_path(), "yadisk://Фото/a.jpg");
    // as_uri_path() writes the short form with two slashes, and reading it back must give an equal
    // path.
    EXPECT_EQ(RemotePath::from_uri_path(p->as_uri_path()), *p);
    EXPECT_EQ(RemotePath::root().as_uri_path(), "yadisk://");
}

TEST(RemotePathParent, WalksUpToRoot) {
    EXPECT_EQ(RemotePath::parse("/a/b")->parent()->text(), "/a");
    EXPECT_EQ(RemotePath::parse("/a")->parent()->text(), "/");
    // The root has no parent, which is what ends a loop that walks upwards. The step before it
    // gives "/" and not an empty text.
    EXPECT_FALSE(RemotePath::root().parent());
}

TEST(AlbumNameParse, Cases) {
    // Outer blanks are trimmed first, so " . " is refused as '.'. The bytes C2 85 are the control
    // character U+0085, so the check looks at characters and not only at low bytes. Literals are
    // split after a hex escape because a following 'b' would be read as another hex digit, and the
    // embedded zero needs an explicit length. With two faults, the one nearer the start is
    // reported.
    const struct {
        std::string text;
        std::optional<std::string> name;
        std::string error;
    } cases[] = {
        {"  Лето 2024 \t", "Лето 2024", ""},
        {"...", "...", ""},
        {"a/b", std::nullopt, "invalid album name: path separators are not allowed"},
        {"a\\b", std::nullopt, "invalid album name: path separators are not allowed"},
        {"..", std::nullopt, "invalid album name: '.' and '..' are reserved"},
        {" . ", std::nullopt, "invalid album name: '.' and '..' are reserved"},
        {"", std::nullopt, "album name must not be empty"},
        {"a\tb", std::nullopt, "invalid album name: control characters are not allowed"},
        {"a\xC2\x85"
         "b",
         std::nullopt, "invalid album name: control characters are not allowed"},
        {std::string("a\0b", 3), std::nullopt, "invalid album name: control characters are not allowed"},
        {"a\x01/b", std::nullopt, "invalid album name: control characters are not allowed"},  // first wins
        {"a/\x01"
         "b",
         std::nullopt, "invalid album name: path separators are not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = AlbumName::parse(c.text);
        ASSERT_EQ(n.has_value(), c.name.has_value());
        if (n) {
            EXPECT_EQ(n->text(), *c.name);
        } else {
            EXPECT_EQ(n.error().message(), c.error);
        }
    }
}

TEST(RemoteEntry, IsPhotoByExtensionOnly) {
    const struct {
        const char* name;
        ResourceKind kind;
        bool photo;
    } cases[] = {
        {"IMG_1.JPG", ResourceKind::File, true}, {"a.jpeg", ResourceKind::File, true},
        {"b.PNG", ResourceKind::File, true},     {"c.webp", ResourceKind::File, true},
        {".jpg", ResourceKind::File, true},      {"a.b.JpEg", ResourceKind::File, true},
        {"a.heic", ResourceKind::File, false},   {"a.", ResourceKind::File, false},
        {"jpg", ResourceKind::File, false},      {"", ResourceKind::File, false},
        {"a.jpgx", ResourceKind::File, false},   {"a.webpwebp", ResourceKind::File, false},
        {"x.jpg", ResourceKind::Dir, false},
    };
    for (const auto& c : cases) {
        RemoteEntry e;
        e.name = c.name;
        e.kind = c.kind;
        // Every row claims to be a JPEG image, so the rows expecting false prove that the MIME
        // type is not consulted.
        e.mime_type = "image/jpeg";
        EXPECT_EQ(e.is_photo(), c.photo) << c.name;
    }
}

// The key is time, size and MD5 joined by '|'. A missing part stays empty but keeps its separator,
// so "|0|" cannot be confused with a key in which another part is absent.
TEST(ResourceVersion, RevisionKeys) {
    const std::string md5(32, 'a');
    EXPECT_EQ((ResourceVersion{Timestamp(1'700'000'000), 2048, md5}).revision_key(),
              "1700000000|2048|" + md5);
    EXPECT_EQ((ResourceVersion{std::nullopt, 0, std::nullopt}).revision_key(), "|0|");
    EXPECT_EQ((ResourceVersion{Timestamp(-5), UINT64_MAX, std::nullopt}).revision_key(),
              "-5|18446744073709551615|");
    RemoteEntry e;
    e.path = *RemotePath::parse("/a/x.jpg");
    e.size = 7;
    e.modified = Timestamp(9);
    // Neither the creation time nor the path enters the key, so a moved file keeps its revision.
    e.created = Timestamp(1);
    e.md5 = "m";
    RemoteEntry moved = e;
    moved.path = *RemotePath::parse("/b/x.jpg");
    EXPECT_EQ(e.version().revision_key(), "9|7|m");
    EXPECT_EQ(moved.version().revision_key(), e.version().revision_key());
}

TEST(RemotePage, NextRequest) {
    // Builds a page with the given number of empty items; next_request() needs only their count,
    // not their content.
    const auto page = [](std::uint64_t offset, std::uint64_t limit, std::size_t count,
                         std::optional<std::uint64_t> total) {
        RemotePage p;
        p.offset = offset;
        p.limit = limit;
        p.total = total;
        p.items.resize(count);
        return p;
    };
    EXPECT_EQ(page(0, 1000, 1000, 2500).next_request(), (PageRequest{1000, 1000}));
    EXPECT_FALSE(page(2000, 1000, 500, 2500).next_request());
    // Without a total, a page shorter than its limit is taken as the last. The full page below it
    // asks for more.
    EXPECT_FALSE(page(0, 1000, 999, std::nullopt).next_request());
    EXPECT_EQ(page(0, 1000, 1000, std::nullopt).next_request(), (PageRequest{1000, 1000}));
    // An empty page ends the listing even when the total promises more, since the same offset
    // would be requested again.
    EXPECT_FALSE(page(0, 1000, 0, 5000).next_request());
    EXPECT_FALSE(page(0, 1000, 0, std::nullopt).next_request());
    // The limit of the next request is capped at 1000, but the offset moves past all 5000 items
    // received.
    EXPECT_EQ(page(0, 5000, 5000, 20000).next_request(), (PageRequest{5000, 1000}));
    // A limit reported below the items returned moves on past all of them.
    EXPECT_EQ(page(0, 10, 50, 1000).next_request(), (PageRequest{50, 10}));
    // A limit of 0 is raised to 1, and the offset still advances by the 3 items: 100 + 3 = 103.
    EXPECT_EQ(page(100, 0, 3, 1000).next_request(), (PageRequest{103, 1}));
    EXPECT_FALSE(page(1000, 1000, 1000, 2000).next_request());
    // A total the page already passed ends the listing.
    EXPECT_FALSE(page(3000, 1000, 1000, 10).next_request());
    // Limit 0 still makes progress rather than asking for the same page.
    EXPECT_EQ(page(10, 0, 3, 100).next_request(), (PageRequest{13, 1}));
    // No wrap-around at the end of the number range.
    EXPECT_FALSE(page(UINT64_MAX - 1, 1000, 1000, std::nullopt).next_request());
    // The offset plus 1000 items does not fit in 64 bits, so the listing ends with or without a
    // total.
    EXPECT_FALSE(page(UINT64_MAX - 1, 1000, 1000, UINT64_MAX).next_request());
}

// The messages are meant for display and compared word for word. The given detail is inserted
// unchanged after the colon, and an API error also carries its status code.
TEST(RepositoryError, DisplayTexts) {
    EXPECT_EQ(RepositoryError::unauthorized().message(), "требуется повторная авторизация");
    EXPECT_EQ(RepositoryError::not_found("/a").message(), "ресурс не найден: /a");
    EXPECT_EQ(RepositoryError::api(500, "Internal").message(), "ошибка API (500): Internal");
    EXPECT_EQ(RepositoryError::operation_failed("x").message(), "операция не выполнена: x");
    EXPECT_EQ(RepositoryError::network("x").message(), "сеть недоступна: x");
    EXPECT_EQ(RepositoryError::invalid_response("x").message(), "некорректный ответ сервиса: x");
    EXPECT_EQ(RepositoryError::unsupported("x").message(), "операция недоступна для этого источника: x");
}

}  // namespace
}  // namespace kavelon_domain
