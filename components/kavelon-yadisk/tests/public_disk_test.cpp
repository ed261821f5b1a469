/*
 * Reads a shared folder through PublicDisk, with the Disk fake behind a real transport. The
 * fixture shares /Shared under the key pubKEY, so paths seen by the client start inside that
 * folder: /Shared/a.jpg is listed as /a.jpg. The tests cover the exact request, the retries and
 * refusals of reads, and the writes, which must fail before anything is sent.
 */
#include <gtest/gtest.h>

#include "fake_disk.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kavelon_yadisk::testing;
using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryError;
using kavelon_domain::RepositoryErrorKind;
using kavelon_http::RetryDuration;

class PublicDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup.fake->add_file("/Shared/a.jpg", 10, "aa");
        setup.fake->add_file("/Shared/sub/b.jpg", 10, "bb");
        setup.fake->share("pubKEY", "/Shared");
    }
    // Fails a test whose results are right if the fake noted a fault in the form of a request.
    void TearDown() override { EXPECT_EQ(setup.fake->form_faults(), std::vector<std::string>{}); }

    // A bare key is enough for a link here. The clients made by one test share its sleeper and the
    // fake's log.
    kavelon_yadisk::PublicDisk client(std::string_view link = "pubKEY") {
        return kavelon_yadisk::PublicDisk(kavelon_domain::ShareLink::parse(link).value(), setup.transport,
                                          setup.sleeper);
    }

    FakeDiskSetup setup;
};

TEST_F(PublicDiskTest, ListsTheTopFolderWithTheKeyFirst) {
    auto disk = client();
    const auto page = disk.list_folder(RemotePath::root(), {0, 1000}).get();
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->items.size(), 2u);
    EXPECT_EQ(page->items[0].path.text(), "/a.jpg");
    EXPECT_EQ(page->items[1].path.text(), "/sub");
    const auto log = setup.fake->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].resource, "/public/resources");
    // Compares the raw target, because the order of the keys and their encoding are lost once a
    // query is parsed.
    EXPECT_EQ(setup.server->server().requests().at(0).target,
              "/disk/v1/disk/public/resources?public_key=pubKEY&path=%2F&limit=1000&offset=0");
    // rfind with position 0 finds the prefix only at the very start, so 0 means that the link
    // starts with it.
    EXPECT_EQ(disk.download_href(RemotePath::parse("/sub/b.jpg").value()).get().value().rfind("https://", 0), 0u);
}

TEST_F(PublicDiskTest, RetriesAndErrors) {
    auto disk = client();
    setup.fake->script("GET", "/public/resources", {{503, {}, "a"}, {503, {}, "b"}, {503, {}, "c"}});
    EXPECT_EQ(disk.list_folder(RemotePath::root(), {}).get().error(), RepositoryError::api(503, "c"));
    EXPECT_EQ(setup.sleeper->waits(), (std::vector<RetryDuration>{200ms, 400ms}));

    auto unknown = client("otherKEY");
    EXPECT_EQ(unknown.list_folder(RemotePath::root(), {}).get().error().status, 404);
    // Three attempts of the first client and a single one for the unknown key: a 404 is not
    // retried.
    EXPECT_EQ(setup.fake->count("GET", "/public/resources"), 4u);

    // The answer is a well-formed 200, but its plain http link makes it an invalid response.
    setup.fake->script("GET", "/public/resources/download", {{200, {}, R"({"href":"http://dl.fake.test/x"})"}});
    EXPECT_EQ(disk.download_href(RemotePath::parse("/a.jpg").value()).get().error().kind,
              RepositoryErrorKind::InvalidResponse);
}

TEST_F(PublicDiskTest, WritesAreRefusedWithoutARequest) {
    auto disk = client();
    const auto folder = RemotePath::parse("/x").value();
    const std::string expected_start = "операция недоступна для этого источника: ";
    EXPECT_TRUE(disk.create_folder(folder).get().error().message().starts_with(expected_start));
    EXPECT_TRUE(disk.copy_to_folder({folder}, folder, false).get().error().message().starts_with(expected_start));
    EXPECT_TRUE(disk.upload_target(folder, false).get().error().message().starts_with(expected_start));
    EXPECT_TRUE(disk.move_to_trash(folder).get().error().message().starts_with(expected_start));
    // The empty log proves that the four refusals came from the client itself.
    EXPECT_TRUE(setup.fake->log().empty());
}

}  // namespace
