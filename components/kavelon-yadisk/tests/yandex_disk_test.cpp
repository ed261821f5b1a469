/*
 * Runs the whole YandexDisk client against the Disk fake, over a loopback server and a real
 * transport. Most tests use the fixture's disk and the small tree made in SetUp; those that need
 * fresh counts or other polling limits build a FakeDiskSetup of their own. Results are checked
 * together with the fake's log, so the number and form of the requests matter as much as the
 * outcome. Scripted answers and faults stand in for the service's failures, and waits are recorded
 * instead of slept.
 */
#include <gtest/gtest.h>

#include "fake_disk.hpp"
#include "kavelon_yadisk/api.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kavelon_yadisk::testing;
using kavelon_domain::PageRequest;
using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryError;
using kavelon_domain::RepositoryErrorKind;
using kavelon_domain::ResourceKind;
using kavelon_http::RetryDuration;
using kavelon_http_testing::FakeAnswer;
using kavelon_http_testing::ListingFault;
using kavelon_http_testing::OperationAnswer;
using Waits = std::vector<RetryDuration>;

RemotePath path(std::string_view text) { return RemotePath::parse(text).value(); }

class YandexDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake().add_file("/Фото 2024/a.jpg", 10, "aa", "2024-05-01T10:00:00+03:00");
        fake().add_file("/Фото 2024/b.png", 20, "bb");
        fake().add_folder("/Фото 2024/sub");
        fake().add_folder("/Album");
    }
    // Adds a check to each test: the fake must have noted no fault in the form of the requests.
    void TearDown() override { EXPECT_EQ(fake().form_faults(), std::vector<std::string>{}); }

    DiskFake& fake() { return *setup.fake; }
    Waits waits() const { return setup.sleeper->waits(); }

    FakeDiskSetup setup;
    // Must stay below setup, because members are initialised in the order of declaration and this
    // one is made from setup.
    kavelon_yadisk::YandexDisk disk = setup.client();
};

TEST_F(YandexDiskTest, EveryOperationInTheRequestForm) {
    auto page = disk.list_folder(path("/Фото 2024"), PageRequest{0, 1000}).get();
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->items.size(), 3u);
    EXPECT_EQ(page->items[0].path.text(), "/Фото 2024/a.jpg");
    EXPECT_EQ(page->items[0].md5, "aa");
    EXPECT_EQ(page->items[2].kind, ResourceKind::Dir);
    EXPECT_EQ(page->total, 3u);

    // The stream is not bound to a folder and leaves folders out: the two images are all it finds.
    EXPECT_EQ(disk.list_stream(PageRequest{0, 1000}).get()->items.size(), 2u);
    EXPECT_EQ(disk.download_href(path("/Фото 2024/a.jpg")).get().value().rfind("https://dl.fake.test/", 0), 0u);
    EXPECT_EQ(disk.upload_target(path("/Album/x.zip"), false).get().value().href.rfind("https://up.fake.test/", 0),
              0u);
    EXPECT_TRUE(disk.create_folder(path("/New")).get());
    // Comparing the result with true fails for an error as well as for false.
    EXPECT_EQ(disk.exists(path("/New")).get(), true);
    EXPECT_TRUE(disk.copy_to_folder({path("/Фото 2024/a.jpg")}, path("/Album"), false).get());
    // Set only now, so the calls above finish at once. From here the trash operations answer with
    // a link, and the client has to read in-progress and then success.
    fake().set_operation_answer(OperationAnswer::HeaderLink, {"in-progress", "success"});
    EXPECT_TRUE(disk.move_to_trash(path("/Album/a.jpg")).get());
    const auto trash = disk.list_trash(PageRequest{0, 20}).get();
    ASSERT_TRUE(trash);
    ASSERT_EQ(trash->size(), 1u);
    EXPECT_EQ((*trash)[0].origin_path, path("/Album/a.jpg"));
    // Restoring takes the item's path inside the trash; origin_path only tells where the file came
    // from.
    EXPECT_TRUE(disk.restore_from_trash((*trash)[0].path, false).get());
    EXPECT_TRUE(fake().has("/Album/a.jpg"));

    const auto log = fake().log();
    // The seven calls up to the copy send one request each, the move sends three with its two
    // status reads, the trash listing one, and the restore again three: 7 + 3 + 1 + 3 = 14.
    EXPECT_EQ(log.size(), 14u);
    // The fake checks the three headers' order and the missing body; here
    // the token itself.
    for (const auto& call : log) {
        const auto auth = std::find_if(call.headers.begin(), call.headers.end(),
                                       [](const auto& h) { return h.first == "Authorization"; });
        // Guards the dereference below, as find_if returns the end when the header is missing.
        ASSERT_NE(auth, call.headers.end());
        EXPECT_EQ(auth->second, "OAuth test-token");
    }
}

// Two calls leave two log entries, so a refused token is not retried. It also must not make exists
// answer false: the caller has to learn that the question was never settled.
TEST_F(YandexDiskTest, WrongTokenIsUnauthorized) {
    auto wrong = setup.client("expired");
    EXPECT_EQ(wrong.list_folder(RemotePath::root(), {}).get().error(), RepositoryError::unauthorized());
    EXPECT_EQ(wrong.exists(path("/Album")).get().error(), RepositoryError::unauthorized());
    EXPECT_EQ(fake().log().size(), 2u);
}

// One create_folder call. An empty script leaves the answer to the fake's own tree, and puts and
// gets are the requests added by this row alone.
struct FolderCase {
    const char* name;
    const char* folder;
    std::vector<FakeAnswer> script;
    std::optional<RepositoryError> error;
    std::size_t puts;
    std::size_t gets;
};

// A 409 can mean that the folder is already there, so the client then asks with one GET what the
// path holds. A folder counts as success; a file or nothing at all gives back the error of the
// original 409. Other failures are reported without that GET, a 503 after three PUTs.
TEST_F(YandexDiskTest, CreateFolder) {
    fake().add_file("/Album/taken", 1, "x");
    const FolderCase cases[] = {
        {"made", "/Made", {}, {}, 1, 0},
        {"409 with a folder there", "/Album", {}, {}, 1, 1},
        {"409 with a file there", "/Album/taken", {}, RepositoryError::api(409, "Specified path points to existent directory."), 1, 1},
        {"409 without a parent", "/Nowhere/x", {}, RepositoryError::api(409, "Specified path doesn't exists."), 1, 1},
        {"507", "/Full", {{507, {}, R"({"description":"Insufficient storage"})"}},
         RepositoryError::api(507, "Insufficient storage"), 1, 0},
        {"404", "/Gone", {{404, {}, R"({"error":"DiskNotFoundError"})"}}, RepositoryError::api(404, "DiskNotFoundError"), 1, 0},
        {"503 three times", "/Busy", {{503, {}, "a"}, {503, {}, "b"}, {503, {}, "c"}}, RepositoryError::api(503, "c"), 3, 0},
    };
    for (const auto& c : cases) {
        DiskFake& f = fake();
        // The rows share one fake, whose counts keep growing, so each row compares differences.
        const std::size_t puts = f.count("PUT", "/resources");
        const std::size_t gets = f.count("GET", "/resources");
        if (!c.script.empty()) f.script("PUT", "/resources", c.script);
        const auto result = disk.create_folder(path(c.folder)).get();
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message();
        }
        EXPECT_EQ(f.count("PUT", "/resources") - puts, c.puts) << c.name;
        EXPECT_EQ(f.count("GET", "/resources") - gets, c.gets) << c.name;
    }
    EXPECT_TRUE(fake().has("/Made"));
    // A missing parent is not created on the way.
    EXPECT_FALSE(fake().has("/Nowhere"));
}

// A path that is not there is a plain false, but a service that keeps failing is an error carrying
// the last answer's text.
TEST_F(YandexDiskTest, Exists) {
    EXPECT_EQ(disk.exists(path("/Фото 2024/a.jpg")).get(), true);
    EXPECT_EQ(disk.exists(path("/nothing")).get(), false);
    fake().script("GET", "/resources", {{500, {}, "x"}, {500, {}, "y"}, {500, {}, "z"}});
    EXPECT_EQ(disk.exists(path("/Album")).get().error(), RepositoryError::api(500, "z"));
}

TEST_F(YandexDiskTest, MoveToTrash) {
    // An empty batch succeeds without a request.
    EXPECT_TRUE(disk.move_to_trash(std::span<const RemotePath>()).get());
    EXPECT_TRUE(fake().log().empty());

    // The missing file comes first on purpose: its 404 ends the batch, so only one DELETE is sent
    // and the second file stays in place.
    const std::vector<RemotePath> both{path("/missing.jpg"), path("/Фото 2024/a.jpg")};
    EXPECT_EQ(disk.move_to_trash(both).get().error().status, 404);
    EXPECT_EQ(fake().count("DELETE", "/resources"), 1u);
    EXPECT_TRUE(fake().has("/Фото 2024/a.jpg"));

    const std::vector<RemotePath> two{path("/Фото 2024/a.jpg"), path("/Фото 2024/b.png")};
    EXPECT_TRUE(disk.move_to_trash(two).get());
    // One DELETE from the failed batch and one for each of the two files here.
    EXPECT_EQ(fake().count("DELETE", "/resources"), 3u);
    EXPECT_EQ(fake().trash_origins(), (std::vector<std::string>{"/Фото 2024/a.jpg", "/Фото 2024/b.png"}));
    // Neither the 404 nor the moves that finished at once called for a pause.
    EXPECT_TRUE(waits().empty());
}

// One move to the trash that becomes a long operation. The statuses are what the fake reports in
// turn, while status_script replaces its answers to the status request altogether.
struct OperationCase {
    const char* name;
    OperationAnswer answer;
    std::vector<std::string> statuses;
    std::vector<FakeAnswer> status_script;
    kavelon_yadisk::PollPolicy poll;
    std::size_t status_gets;
    Waits waits;
    std::optional<RepositoryErrorKind> error;
};

// The same rules as with scripted answers, here with the links and statuses produced by the fake.
// In the row without polls the operation has already succeeded on the server, yet the move fails
// because the status may not be read.
TEST_F(YandexDiskTest, LongOperationsOfTheTrash) {
    const OperationCase cases[] = {
        {"in progress twice", OperationAnswer::HeaderLink, {"in-progress", "in-progress", "success"}, {}, {}, 3,
         {500ms, 500ms}, {}},
        {"the link only in the body", OperationAnswer::BodyLink, {"in-progress", "success"}, {}, {}, 2, {500ms}, {}},
        {"a link on another host", OperationAnswer::ForeignLink, {}, {}, {}, 0, {}, RepositoryErrorKind::InvalidResponse},
        {"failed", OperationAnswer::HeaderLink, {"failed"}, {}, {}, 1, {}, RepositoryErrorKind::OperationFailed},
        {"no polls", OperationAnswer::HeaderLink, {"success"}, {}, {500ms, 0}, 0, {}, RepositoryErrorKind::OperationFailed},
        {"status request 500 three times", OperationAnswer::HeaderLink, {"success"},
         {{500, {}, "a"}, {500, {}, "b"}, {500, {}, "c"}}, {}, 3, {200ms, 400ms}, RepositoryErrorKind::Api},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh server for every row restarts the counts and the operation names, so each row
        // can look for op1.
        FakeDiskSetup local;
        local.fake->add_file("/x.jpg", 1, "m");
        local.fake->set_operation_answer(c.answer, c.statuses);
        if (!c.status_script.empty()) local.fake->script("GET", "/operations/op1", c.status_script);
        auto client = local.client(DiskFake::kToken, c.poll);
        const auto result = client.move_to_trash(path("/x.jpg")).get();
        EXPECT_EQ(local.fake->count("DELETE", "/resources"), 1u) << c.name;
        EXPECT_EQ(local.fake->count("GET", "/operations/op1"), c.status_gets) << c.name;
        // With in-progress twice before success there are three status reads and two waits of
        // 500ms; the row with three 500 answers shows the retry pauses instead.
        EXPECT_EQ(local.sleeper->waits(), c.waits) << c.name;
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind, *c.error) << c.name << ": " << result.error().message();
        } else {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message();
        }
        EXPECT_TRUE(local.fake->form_faults().empty()) << c.name;
        ++n;
    }
    EXPECT_EQ(n, 6);
}

// The copy keeps the last segment of its source, so /a/b/c.jpg lands at /Album/c.jpg, and at
// /c.jpg in the root.
TEST_F(YandexDiskTest, CopyIntoAFolderAndTheRoot) {
    fake().add_file("/a/b/c.jpg", 5, "cc");
    EXPECT_TRUE(disk.copy_to_folder({path("/a/b/c.jpg")}, path("/Album"), false).get());
    EXPECT_TRUE(disk.copy_to_folder({path("/a/b/c.jpg")}, RemotePath::root(), false).get());
    EXPECT_TRUE(fake().has("/Album/c.jpg"));
    EXPECT_TRUE(fake().has("/c.jpg"));
    EXPECT_EQ(fake().count("POST", "/resources/copy"), 2u);
    EXPECT_EQ(fake().log().at(0).query.at("from"), "disk:/a/b/c.jpg");
    EXPECT_EQ(fake().log().at(0).query.at("path"), "disk:/Album/c.jpg");
    EXPECT_EQ(fake().log().at(0).query.at("overwrite"), "false");

    // A taken name is refused, nothing overwritten.
    const auto taken = disk.copy_to_folder({path("/a/b/c.jpg")}, path("/Album"), false).get();
    EXPECT_EQ(taken.error().status, 409);

    // One busy answer is enough to fail, as a POST is not repeated.
    fake().script("POST", "/resources/copy", {{503, {}, "busy"}});
    EXPECT_EQ(disk.copy_to_folder({path("/a/b/c.jpg")}, path("/Фото 2024"), false).get().error(),
              RepositoryError::api(503, "busy"));
    // Two copies that worked, one refused for the taken name and one answered 503.
    EXPECT_EQ(fake().count("POST", "/resources/copy"), 4u);
    EXPECT_TRUE(waits().empty());
}

// The detail is matched by a part of it, since the parser's messages can also carry a position.
struct FaultCase {
    ListingFault fault;
    RepositoryErrorKind kind;
    const char* detail_part;
};

// A listing that breaks the expected form is refused as a whole, even when only one item is bad.
// The plain-text 502 is different in kind: it is an error of the service, with the body as its
// text.
TEST_F(YandexDiskTest, UnreadableListings) {
    const FaultCase cases[] = {
        {ListingFault::NullType, RepositoryErrorKind::InvalidResponse, "invalid type: null"},
        {ListingFault::DuplicateMember, RepositoryErrorKind::InvalidResponse, "duplicate field `name`"},
        {ListingFault::TrailingText, RepositoryErrorKind::InvalidResponse, "trailing characters"},
        {ListingFault::NegativeSize, RepositoryErrorKind::InvalidResponse, "invalid value: integer `-1`"},
        {ListingFault::RelativePath, RepositoryErrorKind::InvalidResponse, "path must be absolute"},
        {ListingFault::PlainText502, RepositoryErrorKind::Api, "Bad Gateway"},
    };
    for (const auto& c : cases) {
        fake().set_fault(c.fault);
        const auto page = disk.list_folder(path("/Фото 2024"), {}).get();
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error().kind, c.kind) << page.error().message();
        EXPECT_NE(page.error().detail.find(c.detail_part), std::string::npos) << page.error().detail;
    }
    // A missing type is tolerated, whereas the null type in the table is refused.
    fake().set_fault(ListingFault::NoType);
    auto untyped = disk.list_folder(path("/Фото 2024"), {}).get();
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->items.at(2).kind, ResourceKind::File);  // the folder, read as the default
    fake().set_fault(ListingFault::BadDate);
    auto undated = disk.list_folder(path("/Фото 2024"), {}).get();
    ASSERT_TRUE(undated);
    // An unreadable date costs only the date; the item stays in the listing.
    EXPECT_EQ(undated->items.at(0).modified, std::nullopt);
}

// With 1001 files and a limit of 1000 the first page is full and leaves one file over.
// next_request() then continues at offset 1000, and the item found there is photo 1000.jpg,
// because the names count from zero.
TEST_F(YandexDiskTest, PagesOfALargeFolder) {
    fake().add_many("/Big", 1001);
    const auto first = disk.list_folder(path("/Big"), PageRequest{0, 1000}).get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->items.size(), 1000u);
    EXPECT_EQ(first->total, 1001u);
    const auto next = first->next_request();
    ASSERT_TRUE(next);
    const auto second = disk.list_folder(path("/Big"), *next).get();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->items.size(), 1u);
    EXPECT_EQ(second->items[0].name, "photo 1000.jpg");
    EXPECT_EQ(fake().log().at(1).query.at("offset"), "1000");
}

// Cuts text into pieces of size bytes, the last one shorter: 10000 bytes by 4096 give 4096, 4096
// and 1808. The size must not be zero, or the loop would never advance. An empty text gives no
// chunks.
kavelon_http::ByteStream chunks_of(const std::string& text, std::size_t size) {
    std::vector<kavelon_http::Bytes> chunks;
    for (std::size_t at = 0; at < text.size(); at += size) {
        const std::string piece = text.substr(at, size);
        chunks.emplace_back(piece.begin(), piece.end());
    }
    return kavelon_http::ByteStream::from_chunks(std::move(chunks));
}

// An upload takes two requests: the first asks the API for a link, the second sends the bytes
// there. The first asks to overwrite, so the old file with the same name is replaced.
TEST_F(YandexDiskTest, AnUploadGoesToItsLinkWithItsLengthAndNoToken) {
    fake().add_file("/Album/x.zip", 3, "old");
    const std::string bytes(10000, 'z');
    ASSERT_TRUE(disk.upload(path("/Album/x.zip"), chunks_of(bytes, 4096), bytes.size()).get());
    EXPECT_EQ(fake().uploaded("/Album/x.zip"), bytes);
    const auto log = fake().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].resource, "/resources/upload");
    EXPECT_EQ(log[0].query.at("path"), "disk:/Album/x.zip");
    EXPECT_EQ(log[0].query.at("overwrite"), "true");
    EXPECT_EQ(log[1].method, "PUT");
    EXPECT_EQ(log[1].resource, "/upload");
    EXPECT_EQ(log[1].query.at("path"), "/Album/x.zip");
    // The link points to another host than the API, so the token must not go with the bytes.
    for (const auto& [name, value] : log[1].headers) EXPECT_NE(name, "Authorization") << value;
}

// The first row is the exception that succeeds: a 200 counts as done. In the 507 row the message
// is chosen over the error code as the text, and a 401 from the upload address gives the same
// error as a refused token at the API.
TEST_F(YandexDiskTest, RefusedUploads) {
    const struct {
        std::string target;
        std::vector<FakeAnswer> answers;
        std::optional<RepositoryError> error;
    } cases[] = {
        {"/Album/x.zip", {{200, {}, {}}}, std::nullopt},
        {"/Album/x.zip",
         {{507, {{"Content-Type", "application/json"}}, R"({"message":"Недостаточно места","error":"DiskInsufficientStorageError"})"}},
         RepositoryError::api(507, "Недостаточно места")},
        {"/Album/x.zip", {{401, {}, "{}"}}, RepositoryError::unauthorized()},
        // No parent folder: the link is refused and nothing is sent.
        {"/Nowhere/x.zip", {}, RepositoryError::api(409, "No parent")},
    };
    for (const auto& c : cases) {
        // Each row starts with an empty log, so the count of PUTs belongs to this upload alone.
        FakeDiskSetup local;
        local.fake->add_folder("/Album");
        if (!c.answers.empty()) local.fake->script("PUT", "/upload", c.answers);
        const auto sent = local.client().upload(path(c.target), chunks_of("PK", 4096), 2).get();
        if (c.error) {
            ASSERT_FALSE(sent) << c.target;
            EXPECT_EQ(sent.error(), *c.error) << sent.error().message();
        } else {
            EXPECT_TRUE(sent) << sent.error().message();
        }
        // Without a link there is nowhere to send the bytes, so the row with no parent folder must
        // show no PUT.
        EXPECT_EQ(local.fake->count("PUT", "/upload"), c.target == "/Nowhere/x.zip" ? 0u : 1u) << c.target;
        EXPECT_EQ(local.fake->form_faults(), std::vector<std::string>{});
    }
}

// The reply announces 201, but the connection closes after two bytes. A status that looks like
// success must not count when the response never arrives in full.
TEST_F(YandexDiskTest, AConnectionLostDuringTheUploadIsTheNetworkError) {
    fake().add_folder("/Album");
    kavelon_http_testing::ScriptedReply cut = kavelon_http_testing::ScriptedReply::text(201, "a body cut short");
    cut.close_after_bytes = 2;
    // Takes over the path of the first upload link, so the link request is still answered by the
    // fake and only the transfer breaks.
    setup.server->server().route("PUT", "/up/upload/up1", cut);
    const auto sent = disk.upload(path("/Album/x.zip"), chunks_of("PK", 4096), 2).get();
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, RepositoryErrorKind::Network);
    // Only the fixed start is compared, as the rest depends on how the transport words the
    // failure.
    EXPECT_TRUE(sent.error().message().starts_with("сеть недоступна: ")) << sent.error().message();
}

}  // namespace
