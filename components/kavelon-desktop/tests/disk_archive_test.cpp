// The ZIP upload to Disk over the loopback Disk and OAuth fakes: the token
// from an in-memory secret store, no real waits, the uploaded archive read
// back by the real tools.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "archive_support.hpp"
#include "disk_archive/desktop_disk_archive.hpp"
#include "disk_source_setup.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_desktop::disk_archive;
using archive_test::quoted;
using archive_test::run_tool;
using archive_test::write_file;
using kavelon_desktop::testing::DiskSourceSetup;
using kavelon_desktop::testing::ImmediateSleeper;
using kavelon_desktop::testing::kCredentials;
using kavelon_desktop::testing::kNow;
using kavelon_http_testing::DiskFake;
using kavelon_http_testing::FakeAnswer;

// (method, resource, the "path" of its query or "")
using Call = std::tuple<std::string, std::string, std::string>;

// Both fakes' transports, the setup's secret store and clock, no waits.
UploadParts parts_of(const DiskSourceSetup& s) {
    // The transports go in with OAuth first and Disk second. The token store wraps the setup's own
    // secret backend, so a token stored or erased through the setup is what the upload finds.
    return {s.oauth.transport(), s.disk.transport(), std::make_shared<kavelon_auth::KeyringTokenStore>(s.secrets),
            s.clock, std::make_shared<ImmediateSleeper>()};
}

// Shared ground for the upload tests: one setup of fakes, a private temporary root that can be
// checked for leftovers, and a folder for the tests' own files. Table tests that need fresh fakes
// for each row build a local setup and check its faults themselves, since TearDown looks at this
// one alone.
class DiskUpload : public ::testing::Test {
protected:
    // Runs after failed uploads as well as good ones, so the cleanup check holds for each outcome
    // a test provokes.
    void TearDown() override {
        EXPECT_EQ(fake().form_faults(), std::vector<std::string>{});
        EXPECT_TRUE(tmp.clean()) << "a temporary archive or staging folder is left";
    }

    DiskFake& fake() { return setup.disk.fake(); }
    UploadParts parts() const { return parts_of(setup); }
    // Captures the fixture by pointer, so the fixture must outlive whatever holds the function.
    // The parts are built when it is called, not here, which lets a backend fail at that point
    // instead of in its constructor.
    MakeUploadParts make_parts() const {
        return [this]() -> std::expected<UploadParts, std::string> { return parts(); };
    }
    // Writes two files and names a third that is never written, so a run has something to skip.
    // The third field is the folder inside the archive: "day 1" gives "day 1/a.jpg", and an empty
    // one leaves the name at the top.
    std::vector<ArchiveEntry> entries() {
        write_file(dir / "a.jpg", "alpha");
        write_file(dir / "b.jpg", "bravo!");
        return {{(dir / "a.jpg").string(), "a.jpg", "day 1", std::nullopt, false, 92},
                {(dir / "b.jpg").string(), "b.jpg", "", std::nullopt, false, 92},
                {(dir / "gone.jpg").string(), "gone.jpg", "", std::nullopt, false, 92}};
    }
    // The uploaded archive, checked by unzip, 7z and zipinfo; its names.
    std::vector<std::string> uploaded_names(const std::string& path) {
        // A missing upload is recorded as a failure and gives an empty list, so the caller's
        // comparison of names fails too instead of reading an absent value.
        const auto bytes = fake().uploaded(path);
        if (!bytes) {
            ADD_FAILURE() << "nothing uploaded to " << path;
            return {};
        }
        // The bytes go back to a file because the tools take a path. It lies in the test's own
        // folder.
        const fs::path zip = dir / "uploaded.zip";
        write_file(zip, *bytes);
        const auto unzip = run_tool("unzip -tqq " + quoted(zip));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        const auto seven = run_tool("7z t -bd " + quoted(zip));
        EXPECT_EQ(seven.status, 0) << seven.output;
        std::vector<std::string> names;
        // zipinfo -1 prints one bare name to a line in the archive's own order, so callers compare
        // the order of the entries as well as their names.
        std::istringstream in(run_tool("zipinfo -1 " + quoted(zip)).output);
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }

    archive_test::PrivateTmp tmp;
    kavelon_base::TempDir dir;
    DiskSourceSetup setup;
};

// Compares the whole request log of each upload with the expected one, so an extra request fails
// as surely as a missing one. A file directly under the root needs no folder request; a deeper one
// asks for its immediate parent first.
TEST_F(DiskUpload, RequestsInOrderForEachPath) {
    const struct {
        // Given to the upload as written. The last row has spaces around it, while its calls and
        // stored path have none, so trimming comes before the first request.
        std::string disk_path;
        std::vector<std::string> folders;  // there before
        std::vector<Call> calls;
        std::string stored;
    } cases[] = {
        {"/holiday.zip", {}, {{"GET", "/resources/upload", "disk:/holiday.zip"}, {"PUT", "/upload", "/holiday.zip"}},
         "/holiday.zip"},
        {"/kavelon/holiday.zip",
         {},
         {{"PUT", "/resources", "disk:/kavelon"},
          {"GET", "/resources/upload", "disk:/kavelon/holiday.zip"},
          {"PUT", "/upload", "/kavelon/holiday.zip"}},
         "/kavelon/holiday.zip"},
        // 409: the folder is there, which the client makes sure of.
        {"/kavelon/holiday.zip",
         {"/kavelon"},
         {{"PUT", "/resources", "disk:/kavelon"},
          {"GET", "/resources", "disk:/kavelon"},
          {"GET", "/resources/upload", "disk:/kavelon/holiday.zip"},
          {"PUT", "/upload", "/kavelon/holiday.zip"}},
         "/kavelon/holiday.zip"},
        // One level only, never /a.
        {"/a/b/holiday.zip",
         {"/a"},
         {{"PUT", "/resources", "disk:/a/b"},
          {"GET", "/resources/upload", "disk:/a/b/holiday.zip"},
          {"PUT", "/upload", "/a/b/holiday.zip"}},
         "/a/b/holiday.zip"},
        {"  /kavelon/x.zip ",
         {"/kavelon"},
         {{"PUT", "/resources", "disk:/kavelon"},
          {"GET", "/resources", "disk:/kavelon"},
          {"GET", "/resources/upload", "disk:/kavelon/x.zip"},
          {"PUT", "/upload", "/kavelon/x.zip"}},
         "/kavelon/x.zip"},
    };
    // Not a real ZIP: upload_zip_with sends the file's bytes as they are, so the content only has
    // to come back equal.
    const std::string bytes(9000, 'q');
    write_file(dir / "t.zip", bytes);
    for (const auto& c : cases) {
        // Fresh fakes for each row: a folder or log entry left from the row before would change
        // the expected calls.
        DiskSourceSetup local;
        for (const auto& f : c.folders) local.disk.fake().add_folder(f);
        const UploadParts p = parts_of(local);
        auto sent = upload_zip_with(c.disk_path, dir / "t.zip", kCredentials, p);
        ASSERT_TRUE(sent) << c.disk_path << ": " << sent.error();
        std::vector<Call> got;
        for (const auto& l : local.disk.fake().log()) {
            const auto it = l.query.find("path");
            // A request without a "path" parameter is logged with an empty string, which keeps it
            // in the comparison instead of throwing from a lookup.
            got.emplace_back(l.method, l.resource, it == l.query.end() ? "" : it->second);
            if (l.resource == "/resources/upload") {
                // Asked for when the upload link is requested, which is what lets an archive
                // replace an earlier one of the same name.
                EXPECT_EQ(l.query.at("overwrite"), "true");
            }
        }
        EXPECT_EQ(got, c.calls) << c.disk_path;
        EXPECT_EQ(local.disk.fake().uploaded(c.stored), bytes) << c.disk_path;
        EXPECT_EQ(local.disk.fake().form_faults(), std::vector<std::string>{}) << c.disk_path;
    }
}

TEST_F(DiskUpload, TheUploadCarriesTheLengthInChunksAndNoToken) {
    fake().add_file("/kavelon/holiday.zip", 3, "old");  // replaced
    // 12388 bytes, so a reader working in pieces of 4096 ends with a short one of 100. The values
    // wrap at 256 (index 9 gives 279, stored as 23) and include zero bytes, which would cut the
    // content short if it were handled as a C string.
    std::string bytes(3 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    write_file(dir / "t.zip", bytes);
    ASSERT_TRUE(upload_zip_with("/kavelon/holiday.zip", dir / "t.zip", kCredentials, parts()));
    EXPECT_EQ(fake().uploaded("/kavelon/holiday.zip"), bytes);
    const auto requests = setup.disk.server().requests();
    // The headers are read from the server's raw requests, where the upload host's paths start
    // with "/up/". The iterator points into the local copy of the list, which has to stay alive
    // for the checks below.
    const auto put = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "PUT" && r.path().starts_with("/up/"); });
    ASSERT_NE(put, requests.end());
    EXPECT_EQ(put->header("Content-Length"), std::to_string(bytes.size()));
    // The upload goes to the address the API handed out, so the account's token has no business in
    // this request.
    EXPECT_EQ(put->count("Authorization"), 0u);
    // With a known length the body must not be sent in chunked coding as well: HTTP does not let a
    // sender use both headers in one message.
    EXPECT_EQ(put->count("Transfer-Encoding"), 0u);
    EXPECT_TRUE(put->complete);
}

// Each row breaks one step and fixes the text the user would read. The row "200" has an empty
// error because that status on the PUT counts as success too, beside the usual 201.
TEST_F(DiskUpload, RefusalsAndFailures) {
    write_file(dir / "t.zip", "PK");
    const struct {
        std::string name;
        std::string disk_path;
        // Changes the row's own setup before the upload starts, either the fake's answers or the
        // stored token. The "refused refresh" token ends 10 seconds ahead, near enough to need a
        // refresh, and the OAuth fake was never told to accept "r-unknown".
        std::function<void(DiskSourceSetup&)> prepare;
        std::string error;       // the whole text, or its start when ending in "…"
        // False for rows that must stop at the token: without a usable one, not a single request
        // may get to the Disk.
        bool reached_disk = true;
    } cases[] = {
        {"507", "/x.zip",
         [](DiskSourceSetup& s) {
             s.disk.fake().script("PUT", "/upload",
                                  {{507, {{"Content-Type", "application/json"}}, R"({"message":"Недостаточно места"})"}});
         },
         "ошибка API (507): Недостаточно места"},
        {"401", "/x.zip", [](DiskSourceSetup& s) { s.disk.fake().script("PUT", "/upload", {{401, {}, "{}"}}); },
         "требуется повторная авторизация"},
        {"200", "/x.zip", [](DiskSourceSetup& s) { s.disk.fake().script("PUT", "/upload", {{200, {}, ""}}); }, ""},
        {"cut", "/x.zip",
         [](DiskSourceSetup& s) {
             // The connection closes after one byte of the answer, so the client sees a broken
             // transport and not a 201. That is why the expected text is the network one.
             auto cut = kavelon_http_testing::ScriptedReply::text(201, "cut short");
             cut.close_after_bytes = 1;
             s.disk.server().route("PUT", "/up/upload/up1", cut);
         },
         "сеть недоступна: …"},
        {"no token", "/x.zip", [](DiskSourceSetup& s) { s.secrets->erase(kavelon_desktop::testing::kTokenAccount); },
         "нужно войти в Яндекс", false},
        {"refused refresh", "/x.zip",
         [](DiskSourceSetup& s) { s.store_token("stale", std::string("r-unknown"), kNow + 10); },
         "нужно войти в Яндекс", false},
        {"no parent for the folder", "/a/b/x.zip", [](DiskSourceSetup&) {}, "ошибка API (409): …"},
    };
    for (const auto& c : cases) {
        DiskSourceSetup local;
        c.prepare(local);
        const UploadParts p = parts_of(local);
        const auto sent = upload_zip_with(c.disk_path, dir / "t.zip", kCredentials, p);
        if (c.error.empty()) {
            // The error is read only if the check fails, since gtest evaluates the streamed
            // message just then. A successful result has no error to read.
            EXPECT_TRUE(sent) << c.name << ": " << sent.error();
        } else if (c.error.ends_with("…")) {
            ASSERT_FALSE(sent) << c.name;
            // The ellipsis takes three bytes in UTF-8, so cutting three leaves the fixed start:
            // "ошибка API (409): …" becomes "ошибка API (409): ". What follows it is left open.
            EXPECT_TRUE(sent.error().starts_with(c.error.substr(0, c.error.size() - 3))) << c.name << ": " << sent.error();
        } else {
            ASSERT_FALSE(sent) << c.name;
            EXPECT_EQ(sent.error(), c.error) << c.name;
        }
        EXPECT_EQ(!local.disk.fake().log().empty(), c.reached_disk) << c.name;
        EXPECT_EQ(local.disk.fake().form_faults(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(DiskUpload, ADotDotPathIsRefusedByTheDomainRule) {
    write_file(dir / "t.zip", "PK");
    // The expected text is taken from RemotePath::parse itself, so the upload must pass the rule's
    // own message on unchanged. Both a ".." segment and a path without a leading slash are
    // refused.
    const auto dots = upload_zip_with("/kavelon/../x.zip", dir / "t.zip", kCredentials, parts());
    EXPECT_EQ(dots.error(), kavelon_domain::RemotePath::parse("/kavelon/../x.zip").error().message());
    const auto relative = upload_zip_with("x.zip", dir / "t.zip", kCredentials, parts());
    EXPECT_EQ(relative.error(), kavelon_domain::RemotePath::parse("x.zip").error().message());
}

TEST_F(DiskUpload, AnExpiringTokenIsRefreshedAndSavedFirst) {
    setup.oauth.fake.accept_refresh("r1");
    // 30 seconds ahead is inside the margin in which a token is refreshed before use. The Disk
    // fake now takes "access-1" alone, so the upload can succeed only with the token that the
    // refresh returned.
    setup.store_token("old", std::string("r1"), kNow + 30);
    fake().accept_token("access-1");
    write_file(dir / "t.zip", "PK");
    ASSERT_TRUE(upload_zip_with("/x.zip", dir / "t.zip", kCredentials, parts()));
    // Read through a new store over the same backend, so the check sees what was saved and not a
    // token kept in memory by the upload.
    const auto stored = kavelon_auth::KeyringTokenStore(setup.secrets).load();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->access_token, "access-1");
}

TEST_F(DiskUpload, AMissingArchiveIsTheSystemsError) {
    const auto sent = upload_zip_with("/x.zip", dir / "none.zip", kCredentials, parts());
    ASSERT_FALSE(sent);
    // The message comes from the generic error category for ENOENT, so the test does not depend on
    // how the system words it.
    EXPECT_EQ(sent.error(), std::error_code(ENOENT, std::generic_category()).message());
    // Whatever was asked of the API before the file turned out to be missing, no body may be sent.
    EXPECT_EQ(fake().count("PUT", "/upload"), 0u);
}

TEST_F(DiskUpload, TheWholeRunUploadsAnArchiveTheToolsRead) {
    fake().add_folder("/kavelon");
    // The path has a space at each end on purpose. The report gives the destination back exactly
    // as it was passed, while the upload lands at the trimmed path.
    auto report = upload_archive(" /kavelon/holiday.zip ", entries(), kCredentials,
                                 kavelon_desktop::archive::ArchiveBudget::starting_now(), make_parts(),
                                 kavelon_desktop::archive::media_registry_read());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->destination,
              (kavelon_app::ArchiveDestination{kavelon_app::ArchiveTarget::Disk, " /kavelon/holiday.zip "}));
    // The file that was never written does not fail the run. It is left out of the count and gets
    // a line in skipped that starts with its name.
    EXPECT_EQ(report->files, 2u);
    ASSERT_EQ(report->skipped.size(), 1u);
    EXPECT_TRUE(report->skipped[0].starts_with("gone.jpg: "));
    const auto bytes = fake().uploaded("/kavelon/holiday.zip");
    ASSERT_TRUE(bytes);
    // The size of the finished archive, not the sum of its sources, which is 5 + 6 = 11 bytes
    // here.
    EXPECT_EQ(report->bytes, bytes->size());
    EXPECT_EQ(uploaded_names("/kavelon/holiday.zip"), (std::vector<std::string>{"day 1/a.jpg", "b.jpg"}));
}

// Ends the run at different stages, from before the archive is built to the upload's answer, and
// checks after each row that the temporary root is clean again.
TEST_F(DiskUpload, NoTemporaryArchiveOutlivesAnyOutcome) {
    using kavelon_desktop::archive::ArchiveBudget;
    const auto late_once_built = [this] {
        ArchiveBudget b = ArchiveBudget::starting_now();
        // Late from the moment the finished archive is in place: the check
        // after building is the first to see it.
        b.now = [root = tmp.path()] {
            // The clock looks for the archive in the private root each time it is asked. An
            // unfinished file named like "x.zip.part" has the extension ".part" and does not
            // count, so building still sees the real time.
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                // An hour past a deadline computed just now is also past the budget's own, which
                // was computed earlier.
                if (e.path().extension() == ".zip") return *ArchiveBudget::starting_now().deadline + std::chrono::hours(1);
            }
            return kavelon_desktop::archive::Clock::now();
        };
        return b;
    };
    const auto cancelled = [] {
        ArchiveBudget b = ArchiveBudget::starting_now();
        // Set before the run begins, so the first look at the flag ends it. The flag sits behind a
        // pointer, and the budget is handed over with it already raised.
        b.cancel->store(true);
        return b;
    };
    const struct {
        std::string name;
        std::string disk_path;
        ArchiveBudget budget;
        // Works on the fixture's setup, which the rows share, so what a row changes stays in force
        // unless the loop undoes it.
        std::function<void()> prepare;
        std::string error;
    } cases[] = {
        {"cancelled", "/x.zip", cancelled(), [] {}, "передача отменена"},
        {"late after building", "/x.zip", late_once_built(), [] {}, "передача превысила отведённое время"},
        {"no token", "/x.zip", ArchiveBudget::starting_now(),
         [this] { setup.secrets->erase(kavelon_desktop::testing::kTokenAccount); }, "нужно войти в Яндекс"},
        {"dots", "/a/../x.zip", ArchiveBudget::starting_now(), [] {},
         kavelon_domain::RemotePath::parse("/a/../x.zip").error().message()},
        {"507", "/x.zip", ArchiveBudget::starting_now(),
         [this] { fake().script("PUT", "/upload", {{507, {}, R"({"message":"Недостаточно места"})"}}); },
         "ошибка API (507): Недостаточно места"},
    };
    const auto list = entries();
    for (const auto& c : cases) {
        c.prepare();
        const auto report = upload_archive(c.disk_path, list, kCredentials, c.budget, make_parts(),
                                           kavelon_desktop::archive::media_registry_read());
        ASSERT_FALSE(report) << c.name;
        EXPECT_EQ(report.error(), c.error) << c.name;
        EXPECT_TRUE(tmp.clean()) << c.name;
        // Puts a valid token back, because the "no token" row erased it and the rows after it must
        // fail for their own reasons.
        setup.store_token(DiskFake::kToken, std::nullopt, std::nullopt);
    }
    // Counted over the whole table, as the rows share one fake. The row that ran late had a
    // finished archive by then and still must not send it.
    EXPECT_EQ(fake().count("PUT", "/upload"), 1u) << "only the 507 reached the upload host";
    const auto none = upload_archive("/x.zip", {}, kCredentials, ArchiveBudget::starting_now(), make_parts(),
                                     kavelon_desktop::archive::media_registry_read());
    // An empty list has its own text and is refused even with a valid path, token and budget.
    EXPECT_EQ(none.error(), "нет файлов для архива");
}

TEST_F(DiskUpload, LinksPlantedUnderTheOldTemporaryNamesAreNotFollowed) {
    // The temporary archive once was "kavelon-disk-{pid}-{seq}.zip", made by
    // create-and-truncate: plant it and its partial name as links to a file
    // of someone else's, for the next runs.
    const std::uint64_t next = kavelon_desktop::archive::next_archive_seq() + 1;
    const fs::path victim = dir / "victim";
    write_file(victim, "someone else's");
    std::vector<fs::path> planted;
    for (std::uint64_t seq = next; seq < next + 4; ++seq) {
        const std::string name = "kavelon-disk-" + std::to_string(::getpid()) + "-" + std::to_string(seq) + ".zip";
        for (const std::string& n : {name, name + ".part"}) {
            planted.push_back(tmp.path() / n);
            fs::create_symlink(victim, planted.back());
        }
    }
    auto report = upload_archive("/x.zip", entries(), kCredentials, kavelon_desktop::archive::ArchiveBudget::starting_now(),
                                 make_parts(), kavelon_desktop::archive::media_registry_read());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(uploaded_names("/x.zip"), (std::vector<std::string>{"day 1/a.jpg", "b.jpg"}));
    // Writing through one of the links would have replaced this text with archive bytes.
    EXPECT_EQ(archive_test::read_file(victim), "someone else's");
    for (const auto& link : planted) {
        // Each link must still be a link: a run that deleted or replaced one would have touched a
        // name that is not its own. Removing it takes away the link and not its target, and lets
        // TearDown find the root clean.
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        fs::remove(link);
    }
}

// Polls up to 1000 times with 10 ms between, so about ten seconds, and gives nothing when that
// runs out. A result that did arrive may still hold an error, so callers check both levels.
std::optional<kavelon_app::ArchiveResult> wait_for(DesktopDiskArchive& backend) {
    for (int i = 0; i < 1000; ++i) {
        if (auto result = backend.take_result()) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST_F(DiskUpload, TheBackendRunsOneUploadAtATime) {
    // Without credentials start refuses at once, and there is no outcome to take afterwards.
    DesktopDiskArchive without(std::nullopt, make_parts());
    EXPECT_EQ(without.start("/x.zip", entries()).error(), "вход в Яндекс недоступен");
    EXPECT_FALSE(without.take_result());

    DesktopDiskArchive backend(kCredentials, make_parts());
    ASSERT_TRUE(backend.start("/kavelon/holiday.zip", entries()));
    // Busy until the outcome is taken, finished or not.
    EXPECT_EQ(backend.start("/other.zip", entries()).error(), "выгрузка уже выполняется");
    const auto result = wait_for(backend);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result) << result->error();
    EXPECT_EQ((*result)->destination.target, kavelon_app::ArchiveTarget::Disk);
    EXPECT_EQ((*result)->destination.path, "/kavelon/holiday.zip");
    // The refused start must leave no trace: it is not queued to run once the first upload is
    // done.
    EXPECT_FALSE(fake().has("/other.zip"));
    EXPECT_EQ(uploaded_names("/kavelon/holiday.zip"), (std::vector<std::string>{"day 1/a.jpg", "b.jpg"}));

    // Parts that cannot be made end the run with their text.
    DesktopDiskArchive broken(kCredentials, [] { return std::expected<UploadParts, std::string>(std::unexpected("no transport")); });
    // Starting succeeds because the parts are made within the run, so their error comes out
    // through take_result like that of a failed upload.
    ASSERT_TRUE(broken.start("/x.zip", entries()));
    const auto failed = wait_for(broken);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error(), "no transport");
}

}  // namespace
