/*
 * Checks how the results of finished archive runs, local and Disk, reach the status line. The
 * backends here hold queues that tests fill; a drawn frame takes from them, and the application
 * turns what it got into a message and clears its running marks. Each take is noted in the
 * journal, even one that finds nothing, so tests can also see the order of polling and whether it
 * happened at all.
 */
#include <deque>

#include "support.hpp"

namespace {

using kavelon_app::ArchiveResult;
using kavelon_app::ArchiveSummary;

// An archive backend whose results the test queues, noting each take.
template <class Base>
class QueuedArchive final : public Base {
public:
    QueuedArchive(std::shared_ptr<app_test::Journal> journal, std::string name)
        : journal_(std::move(journal)), name_(std::move(name)) {}
    void shutdown() override { journal_->add(name_ + ".shutdown"); }
    // Whichever of these the base declares is what it overrides.
    std::optional<std::filesystem::path> choose_destination(const std::string&,
                                                            const std::optional<std::filesystem::path>&) {
        return std::nullopt;
    }
    // This overload takes a file path and the one below a Disk path as a string. Neither carries
    // `override`, because the keyword wouldn't compile for a base that lacks that overload.
    std::expected<void, std::string> start(const std::filesystem::path&, std::vector<kavelon_app::ArchiveEntry>) {
        return {};
    }
    std::expected<void, std::string> start(const std::string&, std::vector<kavelon_app::ArchiveEntry>) { return {}; }
    // Hands out results in the order they were queued, one per call; an empty optional means that
    // nothing has finished yet.
    std::optional<ArchiveResult> take_result() override {
        journal_->add(name_ + ".take_result");
        if (results.empty()) return std::nullopt;
        ArchiveResult r = std::move(results.front());
        results.pop_front();
        return r;
    }
    std::deque<ArchiveResult> results;

private:
    std::shared_ptr<app_test::Journal> journal_;
    std::string name_;
};

class BackgroundResults : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The fixture keeps the concrete type, since `results` isn't reachable through the backend
        // interface the application holds.
        archive = std::make_shared<QueuedArchive<kavelon_app::ArchiveBackend>>(journal, "archive");
        disk = std::make_shared<QueuedArchive<kavelon_app::DiskArchiveBackend>>(journal, "disk_archive");
        app->backends.archive = archive;
        app->backends.disk_archive = disk;
    }
    std::shared_ptr<QueuedArchive<kavelon_app::ArchiveBackend>> archive;
    std::shared_ptr<QueuedArchive<kavelon_app::DiskArchiveBackend>> disk;
};

TEST_F(BackgroundResults, ArchiveOutcomesBecomeTheStatusInTheirWords) {
    struct Case {
        ArchiveResult result;
        bool stopped;
        const char* status;
    };
    // Sizes are divided by 1024: 1,572,864 bytes is 1.5 MB and 1,024 bytes is 1.0 KB. Two skipped
    // names become "skipped: 2". In the last row the mark for a changed source replaces the error
    // text "cancelled".
    const Case cases[] = {
        {ArchiveSummary{3, 1'572'864, {}, {}}, false, "Archive created: 3 files, 1.5 MB"},
        {ArchiveSummary{1'200, 1'024, {"a.jpg", "b.jpg"}, {}}, false, "Archive created: 1,200 files, 1.0 KB; skipped: 2"},
        {std::unexpected(std::string("disk full")), false, "Could not create the archive: disk full"},
        {std::unexpected(std::string("cancelled")), true, "The export stopped because another source was opened."},
    };
    for (const Case& c : cases) {
        archive->results.push_back(c.result);
        // Set for each case, because taking the previous result cleared it.
        app->exports.archive = kavelon_app::RunningExport{true, nullptr};
        app->exports.archive_stopped_by_source = c.stopped;
        frame();
        EXPECT_EQ(app->chrome.status, c.status);
        EXPECT_FALSE(app->exports.archive) << "no longer running";
        EXPECT_FALSE(app->exports.archive_stopped_by_source) << "the mark is taken with the result";
    }
    app->chrome.status = i18n::Message::verbatim("kept");
    // The queue is empty by now, so this frame polls and finds nothing.
    frame();
    EXPECT_EQ(app->chrome.status, "kept") << "nothing waiting changes nothing";
}

// A result that stays on the status line reads in the language chosen
// after it came, its size with the new language's decimal separator.
TEST_F(BackgroundResults, AnOutcomeOnTheStatusLineFollowsALanguageChange) {
    // 1,258,291 bytes divided by 1,048,576 is just under 1.2, so rounding gives "1.2 MB", and "1,2
    // МБ" after the switch.
    archive->results.push_back(ArchiveSummary{5, 1'258'291, {}, {}});
    frame();
    ASSERT_EQ(app->chrome.status, "Archive created: 5 files, 1.2 MB");
    // No new result arrives after the switch, so the message has to be worded again from its kept
    // parts, not stored as finished text.
    app->set_language(i18n::Lang::Ru);
    frame();
    EXPECT_EQ(app->chrome.status, "Архив создан: файлов: 5, 1,2 МБ");
    archive->results.push_back(std::unexpected(std::string("disk full")));
    frame();
    // The other direction: the failure came while Russian was set and is read in English, with the
    // backend's reason untouched.
    app->set_language(i18n::Lang::En);
    frame();
    EXPECT_EQ(app->chrome.status, "Could not create the archive: disk full");
}

TEST_F(BackgroundResults, StoppedMarkServesOneResultOnly) {
    app->exports.archive_stopped_by_source = true;
    archive->results.push_back(std::unexpected(std::string("cancelled")));
    frame();
    EXPECT_EQ(app->chrome.status, "The export stopped because another source was opened.");
    // The mark isn't set again, so this failure must show its own reason.
    archive->results.push_back(std::unexpected(std::string("no space")));
    frame();
    EXPECT_EQ(app->chrome.status, "Could not create the archive: no space");
}

// Both results arrive in one frame. The local one is taken first, so the Disk message replaces it
// and is the one left on the status line.
TEST_F(BackgroundResults, DiskUploadIsTakenAfterTheLocalArchive) {
    archive->results.push_back(ArchiveSummary{2, 10, {}, {}});
    disk->results.push_back(ArchiveSummary{4, 2'048, {"x"}, {}});
    frame();
    EXPECT_EQ(app->chrome.status, "Archive uploaded to Yandex Disk: 4 files, 2.0 KB; skipped: 1");
    std::vector<std::string> takes;
    for (const auto& e : journal->entries()) {
        // The journal is shared, so entries other than takes are left out.
        if (e.ends_with(".take_result")) takes.push_back(e);
    }
    // Only the first two takes are pinned; further polling wouldn't break the test.
    ASSERT_GE(takes.size(), 2u);
    EXPECT_EQ(takes[0], "archive.take_result");
    EXPECT_EQ(takes[1], "disk_archive.take_result");
    disk->results.push_back(ArchiveSummary{4, 2'048, {}, {}});
    frame();
    EXPECT_EQ(app->chrome.status, "Archive uploaded to Yandex Disk: 4 files, 2.0 KB");
}

TEST_F(BackgroundResults, WithoutArchiveBackendsNothingIsAsked) {
    app->backends.archive.reset();
    app->backends.disk_archive.reset();
    app->chrome.status = i18n::Message::verbatim("kept");
    frame();
    EXPECT_EQ(app->chrome.status, "kept");
    // An empty journal also rules out calls on the queued backends that the fixture still holds
    // but the application has let go.
    EXPECT_TRUE(journal->entries().empty());
}

}  // namespace
