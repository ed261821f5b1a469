/*
 * Checks the desktop Disk source, and the deletion and album code built on it, against a fake
 * Disk. Each test gets a fixture whose fake starts with three files, calls the source, and then
 * compares the returned value or error text with the fake's own state: its files, its trash and
 * its request log. The log is read by index or from its end, so an extra request earlier in a test
 * shifts what those checks see. The last tests put DesktopDeletion and DesktopAlbum in front of
 * the same source.
 */
#include <gtest/gtest.h>

#include "disk_source_setup.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_tags/album_backend.hpp"

namespace {

using namespace kavelon_desktop::testing;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceVersion;
using kavelon_domain::Timestamp;
using kavelon_http_testing::DiskFake;
using kavelon_http_testing::OperationAnswer;

// Meant for literals known to parse: value() leaves a refused path no way to come back as an
// error.
RemotePath path(std::string_view text) { return RemotePath::parse(text).value(); }

const std::string kTokenAccount(kavelon_auth::TOKEN_ACCOUNT);
constexpr std::int64_t kModified = 1714557600;  // 2024-05-01T10:00:00Z, the fake's default

// gtest builds a new fixture object for each test, and setup is a plain member of it, so a test
// may erase the token or script replies without disturbing the next one.
class DiskSourceTrash : public ::testing::Test {
protected:
    void SetUp() override {
        fake().add_file("/Фото/a.jpg", 10, "aa");
        fake().add_file("/Фото/b.jpg", 20, "bb");
        fake().add_file("/top.jpg", 5, "tt");
    }
    // Runs after each test, so a fault the fake recorded fails even a test whose own assertions
    // passed.
    void TearDown() override { EXPECT_TRUE(fake().form_faults().empty()); }
    DiskFake& fake() { return setup.disk.fake(); }

    DiskSourceSetup setup;
    // Must stay declared after setup: members are initialised in declaration order, and this
    // initialiser calls setup.source().
    std::shared_ptr<kavelon_desktop::DesktopDiskSource> source = setup.source();
};

TEST_F(DiskSourceTrash, ListsAndRestoresWithoutOverwriting) {
    EXPECT_TRUE(source->supports_trash());
    EXPECT_TRUE(source->list_trash(0, 100)->empty());
    ASSERT_TRUE(source->move_to_trash(std::vector{path("/Фото/a.jpg")}));
    const auto listed = source->list_trash(0, 100);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    // The item's own path is relative to the trash, while origin_path is where it came from.
    // restore_from_trash takes the first of the two.
    EXPECT_EQ((*listed)[0].path.text(), "/a.jpg");
    EXPECT_EQ((*listed)[0].origin_path, path("/Фото/a.jpg"));
    const auto log = fake().log();
    EXPECT_EQ(log.back().resource, "/trash/resources");
    EXPECT_EQ(log.back().query.at("limit"), "100");
    EXPECT_EQ(log.back().query.at("offset"), "0");
    // The log so far is the empty listing at index 0, the move at index 1 and the second listing
    // last. The move must ask for the trash and not for a permanent deletion.
    EXPECT_EQ(log[1].query.at("permanently"), "false");
    // A limit of zero is still sent to the Disk as it is, not answered locally or replaced by a
    // default.
    EXPECT_TRUE(source->list_trash(0, 0));
    EXPECT_EQ(fake().log().back().query.at("limit"), "0");

    // The former place is taken: refused, and the item stays in the trash.
    fake().add_file("/Фото/a.jpg", 1, "new");
    const auto taken = source->restore_from_trash((*listed)[0].path);
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().starts_with("ошибка API (409)")) << taken.error();
    EXPECT_EQ(fake().trash_origins(), std::vector<std::string>{"/Фото/a.jpg"});
    EXPECT_EQ(fake().log().back().query.at("overwrite"), "false");
    EXPECT_EQ(fake().md5_of("/Фото/a.jpg"), "new");

    // A 201 without a link is done at once.
    ASSERT_TRUE(source->move_to_trash(std::vector{path("/Фото/a.jpg")}));
    // The trash now holds two items that both came from /Фото/a.jpg. Whichever one back() names,
    // its former place was freed by the move just above, so the restore can succeed.
    const auto again = source->list_trash(0, 100);
    ASSERT_TRUE(source->restore_from_trash(again->back().path));
    EXPECT_EQ(fake().count("GET", "/operations/op1"), 0u);
    EXPECT_TRUE(fake().has("/Фото/a.jpg"));
}

TEST_F(DiskSourceTrash, ARestoreInTheBackgroundIsAwaited) {
    ASSERT_TRUE(source->move_to_trash(std::vector{path("/Фото/b.jpg")}));
    // Set after the move, so it is the restore that gets an operation link. The two statuses are
    // served in turn: the first poll reads "in-progress", the second "success", which gives the
    // two GETs counted below.
    fake().set_operation_answer(OperationAnswer::HeaderLink, {"in-progress", "success"});
    ASSERT_TRUE(source->restore_from_trash(path("/b.jpg")));
    EXPECT_EQ(fake().count("GET", "/operations/op2"), 2u);  // op1 was the move
    EXPECT_TRUE(fake().has("/Фото/b.jpg"));
}

TEST_F(DiskSourceTrash, NoTokenSendsNothing) {
    // The source already exists at this point, so the errors below show that the token is looked
    // up at call time and not kept from construction.
    setup.secrets->erase(kTokenAccount);
    EXPECT_EQ(source->list_trash(0, 100).error(), "нужно войти в Яндекс");
    EXPECT_EQ(source->restore_from_trash(path("/a.jpg")).error(), "нужно войти в Яндекс");
    // Even an empty list of paths is refused, so the token check comes before any look at the
    // paths.
    EXPECT_EQ(source->move_to_trash({}).error(), "нужно войти в Яндекс");
    EXPECT_TRUE(source->supports_trash());
    EXPECT_TRUE(fake().log().empty());
}

TEST_F(DiskSourceTrash, VersionProbes) {
    fake().add_folder("/Фото/sub");
    fake().add_file("/Фото/nomd5.jpg", 7, "");
    // One file more than the 1000 entries a probe asks for: photo 0999 is the last that fits, and
    // photo 1000 falls outside.
    fake().add_many("/Big", 1001);
    struct Case {
        const char* path;
        std::optional<ResourceVersion> expected;
    };
    // A probe lists the parent folder and looks for the exact name in it. A missing name, or one
    // differing only in case, is a successful answer with no version. A folder has size 0 and no
    // hash, and an empty hash from the Disk also becomes no hash. The hash expected for photo 0999
    // is multiplied in 64 bits, so it does not wrap at 32.
    const Case cases[] = {
        {"/Фото/a.jpg", ResourceVersion{Timestamp(kModified), 10, "aa"}},
        {"/top.jpg", ResourceVersion{Timestamp(kModified), 5, "tt"}},
        {"/Фото/A.jpg", std::nullopt},
        {"/Фото/gone.jpg", std::nullopt},
        {"/Фото/sub", ResourceVersion{Timestamp(1704067200), 0, std::nullopt}},
        {"/Фото/nomd5.jpg", ResourceVersion{Timestamp(kModified), 7, std::nullopt}},
        {"/Big/photo 0999.jpg", ResourceVersion{Timestamp(1714546800), 1999, fmt::format("{:032x}", std::uint64_t{999} * 2654435761u)}},
        {"/Big/photo 1000.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto version = source->current_version(path(c.path));
        ASSERT_TRUE(version) << c.path << ": " << version.error();
        EXPECT_EQ(*version, c.expected) << c.path;
        EXPECT_EQ(fake().log().back().query.at("limit"), "1000") << c.path;
    }
    // Index 1 belongs to the second case, /top.jpg, whose parent is the root. This also pins one
    // request for the first probe.
    EXPECT_EQ(fake().log()[1].query.at("path"), "disk:/");

    // The root has no parent to list, so its probe must answer without reading the token or
    // sending a request. Both counters are taken just before it to prove that.
    const int reads = setup.secrets->gets();
    const std::size_t requests = fake().log().size();
    const auto root = source->current_version(RemotePath::root());
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, std::nullopt);
    EXPECT_EQ(setup.secrets->gets(), reads);
    EXPECT_EQ(fake().log().size(), requests);

    // A missing parent folder is an error, unlike a missing file in a folder that exists.
    const auto missing_parent = source->current_version(path("/Nowhere/x.jpg"));
    ASSERT_FALSE(missing_parent);
    EXPECT_TRUE(missing_parent.error().starts_with("ошибка API (404)")) << missing_parent.error();
}

TEST_F(DiskSourceTrash, MoveStopsAtTheFirstFailure) {
    // The missing path comes first on purpose: one DELETE in the log and a.jpg still in place show
    // that the second path was not tried.
    const std::vector paths{path("/Фото/missing.jpg"), path("/Фото/a.jpg")};
    EXPECT_TRUE(source->move_to_trash(paths).error().starts_with("ошибка API (404)"));
    EXPECT_EQ(fake().count("DELETE", "/resources"), 1u);
    EXPECT_TRUE(fake().has("/Фото/a.jpg"));
}

TEST_F(DiskSourceTrash, FoldersAndCopies) {
    EXPECT_TRUE(source->create_folder(path("/Album")));
    EXPECT_TRUE(source->create_folder(path("/Album"))) << "a folder there counts as made";
    // The 409 is forgiven only where a folder holds the name. Here a file does, so the error
    // reaches the caller.
    EXPECT_TRUE(source->create_folder(path("/top.jpg")).error().starts_with("ошибка API (409)"));
    EXPECT_TRUE(source->copy_file(path("/Фото/a.jpg"), path("/Album/a.jpg")));
    EXPECT_EQ(fake().md5_of("/Album/a.jpg"), "aa");
    const auto taken = source->copy_file(path("/Фото/b.jpg"), path("/Album/a.jpg"));
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().starts_with("ошибка API (409)")) << taken.error();
    EXPECT_EQ(fake().md5_of("/Album/a.jpg"), "aa") << "nothing overwritten";
    EXPECT_EQ(fake().log().back().query.at("overwrite"), "false");
}

// Builds the target as the review would receive it, with the version the user saw. The size is
// passed once more on its own and has to agree with that version.
kavelon_tags::RejectTarget reject(const RemotePath& file, ResourceVersion version) {
    return kavelon_tags::RejectTarget{kavelon_domain::PhotoId("id-" + file.text()), file.text(),
                                      std::filesystem::path(file.as_uri_path()), std::nullopt, version, version.size};
}

TEST_F(DiskSourceTrash, TheDeletionReviewTrashesOnlyAnUnchangedFrame) {
    kavelon_desktop::DesktopDeletion deletion(source);
    const auto a = path("/Фото/a.jpg");
    const auto b = path("/Фото/b.jpg");
    const std::vector targets{reject(a, ResourceVersion{Timestamp(kModified), 10, "aa"}),
                              reject(b, ResourceVersion{Timestamp(kModified), 20, "bb"})};
    // b's content changes after the gallery showed it.
    fake().set_md5("/Фото/b.jpg", "changed");
    const auto outcomes = deletion.move_to_trash(kavelon_domain::YandexDiskSource{}, targets);
    // Outcomes stand in the order of the targets, one for each, and a refused frame does not stop
    // the others.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].is_moved());
    EXPECT_FALSE(outcomes[1].is_moved());
    EXPECT_EQ(fake().trash_origins(), std::vector<std::string>{"/Фото/a.jpg"});
    EXPECT_TRUE(fake().has("/Фото/b.jpg"));

    // The trash lists it, and its restore brings it back.
    const auto listed = source->list_trash(0, 100);
    ASSERT_TRUE(listed && listed->size() == 1u);
    ASSERT_TRUE(source->restore_from_trash(listed->front().path));
    EXPECT_TRUE(fake().has("/Фото/a.jpg"));
}

// Stamps the fake's default time, so a frame matches a file from add_file as long as its size and
// hash agree.
kavelon_tags::AlbumFrame frame(const char* p, std::uint64_t size, const char* md5) {
    return {path(p), ResourceVersion{Timestamp(kModified), size, md5}};
}

TEST_F(DiskSourceTrash, AlbumsThroughTheRealSource) {
    kavelon_tags::DesktopAlbum album(source);
    const auto name = kavelon_domain::AlbumName::parse("Name").value();
    const std::vector frames{frame("/Фото/a.jpg", 10, "aa"), frame("/Фото/b.jpg", 20, "bb")};
    const auto made = album.create_album(name, RemotePath::root(), frames);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->album, path("/Name"));
    EXPECT_EQ(made->copied, 2u);
    EXPECT_TRUE(made->failures.empty());
    EXPECT_EQ(fake().md5_of("/Name/b.jpg"), "bb");

    // Again: nothing copied, every frame counted.
    const std::size_t posts = fake().count("POST", "/resources/copy");
    const auto again = album.create_album(name, RemotePath::root(), frames);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->copied, 2u);
    EXPECT_TRUE(again->failures.empty());
    EXPECT_EQ(fake().count("POST", "/resources/copy"), posts);

    // Another file of that name is there: not copied, named in the failures.
    fake().add_file("/Other/a.jpg", 99, "zz");
    const std::vector other{frame("/Other/a.jpg", 99, "zz")};
    const auto clash = album.create_album(name, RemotePath::root(), other);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->copied, 0u);
    ASSERT_EQ(clash->failures.size(), 1u);
    EXPECT_EQ(fake().md5_of("/Name/a.jpg"), "aa");

    // A name differing only in case is another name.
    fake().add_file("/Other/A.jpg", 98, "yy");
    const auto cased = album.create_album(name, RemotePath::root(), std::vector{frame("/Other/A.jpg", 98, "yy")});
    ASSERT_TRUE(cased);
    EXPECT_EQ(cased->copied, 1u);
    EXPECT_EQ(fake().md5_of("/Name/A.jpg"), "yy");

    // A failing album listing fails the call with its text; nothing copied.
    const std::size_t before = fake().count("POST", "/resources/copy");
    // The folder's probe after its 409 answers, then the listing fails.
    fake().script("GET", "/resources", {{200, {}, R"({"name":"Name","path":"disk:/Name","type":"dir"})"},
                                        {500, {}, "a"}, {500, {}, "b"}, {500, {}, "c"}});
    const auto failed = album.create_album(name, RemotePath::root(), frames);
    ASSERT_FALSE(failed);
    // The three 500 replies are used up by attempts at the same listing, and the text of the last
    // one, "c", is what the caller gets.
    EXPECT_EQ(failed.error(), "ошибка API (500): c");
    EXPECT_EQ(fake().count("POST", "/resources/copy"), before);

    setup.secrets->erase(kTokenAccount);
    EXPECT_EQ(album.create_album(name, RemotePath::root(), frames).error(), "нужно войти в Яндекс");
}

}  // namespace
