/*
 * Checks how tags follow a cloud file that seems to have moved. A candidate pairs an old key with
 * a new one; the application asks the disk source whether the old file still exists, and the tags
 * move only on the answer Gone and only if the new frame is in the gallery. The existence check is
 * queued as a job that the fixture holds back, so a test decides when it runs: one frame starts
 * the check, the job produces the answer, and a later frame applies it.
 */
#include <gtest/gtest.h>

#include "gallery_support.hpp"
#include "held_jobs.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace {

using app_test::make_gallery;
using app_test::photo_ids;
using kavelon_domain::PhotoId;
using kavelon_domain::Presence;
using kavelon_tags::MoveCandidate;

// Answers every existence question with `answer`.
class AnsweringDisk final : public kavelon_domain::DiskSourceBackend {
public:
    // The answer is fixed for the life of the object, so a test installs a new disk for each
    // answer it tries. The listing and reading methods return empty successes, as file_exists is
    // the one that matters here.
    explicit AnsweringDisk(Presence answer) : answer_(answer) {}
    std::expected<Presence, std::string> file_exists(const kavelon_domain::RemotePath&) override {
        return answer_;
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath&,
                                                                       std::uint64_t,
                                                                       std::uint64_t) override {
        return kavelon_domain::RemotePage{};
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(
        const kavelon_domain::RemotePath&) override {
        return {};
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath&) override {
        return std::nullopt;
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t,
                                                                       std::uint64_t) override {
        return kavelon_domain::RemotePage{};
    }

private:
    Presence answer_;
};

// Looks for an exact match of target and text, so the expected message must include the right
// count of moved keys.
bool logged(std::string_view target, std::string_view message) {
    for (const auto& entry : kavelon_ui::log_buffer::snapshot()) {
        if (entry.target == target && entry.message == message) return true;
    }
    return false;
}

class DiskMoves : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Other tests may have logged the same message; without this, a check that nothing was
        // logged could fail because of them.
        kavelon_ui::log_buffer::clear();
        app->backends.photo_keys = keys;
        // Queues each job instead of running it, which keeps a check in flight until
        // held.run_all().
        app->catalogue.cloud_moves = kavelon_tags::CloudMoves(
            [this](std::function<void()> job) { held.jobs.push_back(std::move(job)); });
        app->gallery.source = kavelon_domain::YandexDiskSource{};
        app->catalogue.tags.attach_backend(app_test::tagged_store({"disk:/old/a.jpg", "disk:/old/b.jpg"}));
        // The gallery holds the new key of a but not its old one, and the old key of b but no new
        // one. Both old keys are tagged in the store.
        app->install_gallery(make_gallery({{"disk:/new/a.jpg"}, {"disk:/old/b.jpg"}}));
    }
    // Defers, lets the probe start and answer, and takes the answer.
    void confirm(std::vector<MoveCandidate> candidates) {
        // The order matters: the first frame queues the job, so running the held jobs before it
        // would find nothing, and the answer is applied by the frame after the job.
        app->catalogue.cloud_moves.defer(candidates);
        frame();
        held.run_all();
        frame();
    }
    bool tagged(const char* photo) const {
        return !app->catalogue.tags.catalog().tags_for(PhotoId(photo)).empty();
    }

    app_test::HeldJobs held;
    std::shared_ptr<app_test::JournalKeys> keys = std::make_shared<app_test::JournalKeys>(journal);
};

TEST_F(DiskMoves, AConfirmedMoveCarriesTheTagsToTheNewKeyAndIsLogged) {
    app->backends.disk_source = std::make_shared<AnsweringDisk>(Presence::Gone);
    confirm({{PhotoId("disk:/old/a.jpg"), PhotoId("disk:/new/a.jpg"), false},
             // Its new frame is not in the gallery: dropped.
             {PhotoId("disk:/old/c.jpg"), PhotoId("disk:/elsewhere/c.jpg"), false}});
    EXPECT_TRUE(tagged("disk:/new/a.jpg"));
    EXPECT_FALSE(tagged("disk:/old/a.jpg"));
    // One batch with one pair: the candidate for c leaves no trace in the stored keys, though its
    // old file is reported gone too.
    ASSERT_EQ(keys->rekeys.size(), 1u);
    EXPECT_EQ(keys->rekeys[0],
              (std::vector<kavelon_app::MovePair>{{PhotoId("disk:/old/a.jpg"), PhotoId("disk:/new/a.jpg")}}));
    EXPECT_TRUE(logged("identity",
                       "источник подтвердил перемещение облачных кадров: подписи перенесены на 1 новых id"));
}

TEST_F(DiskMoves, NothingMovesForACopyAnUndecidedAnswerOrAMoveWhoseFrameLeftTheGallery) {
    // Exists means the new file is a copy, so the original keeps its tags; CannotTell must not be
    // taken for Gone.
    for (const Presence answer : {Presence::Exists, Presence::CannotTell}) {
        app->backends.disk_source = std::make_shared<AnsweringDisk>(answer);
        confirm({{PhotoId("disk:/old/a.jpg"), PhotoId("disk:/new/a.jpg"), false}});
        EXPECT_TRUE(tagged("disk:/old/a.jpg"));
        EXPECT_FALSE(tagged("disk:/new/a.jpg"));
    }
    app->backends.disk_source = std::make_shared<AnsweringDisk>(Presence::Gone);
    // The answer now confirms the move, but disk:/gone/b.jpg is not a frame of the gallery, so the
    // tags stay on the old key.
    confirm({{PhotoId("disk:/old/b.jpg"), PhotoId("disk:/gone/b.jpg"), false}});
    EXPECT_TRUE(tagged("disk:/old/b.jpg"));
    EXPECT_TRUE(keys->rekeys.empty());
    EXPECT_FALSE(logged("identity",
                        "источник подтвердил перемещение облачных кадров: подписи перенесены на 1 новых id"));
}

TEST_F(DiskMoves, AnotherGalleryForgetsTheCheckInFlight) {
    app->backends.disk_source = std::make_shared<AnsweringDisk>(Presence::Gone);
    app->catalogue.cloud_moves.defer(
        std::vector<MoveCandidate>{{PhotoId("disk:/old/a.jpg"), PhotoId("disk:/new/a.jpg"), false}});
    frame();
    // Makes sure a check is really in flight; otherwise the rest would pass without testing
    // anything.
    ASSERT_TRUE(app->catalogue.cloud_moves.probing());
    app->install_gallery(make_gallery({{"disk:/new/a.jpg"}}));
    // The answer Gone arrives after the gallery was replaced. The new gallery also holds
    // disk:/new/a.jpg, so a stale answer would find a frame to move the tags to if it were not
    // dropped.
    held.run_all();
    frame();
    EXPECT_TRUE(tagged("disk:/old/a.jpg"));
    EXPECT_TRUE(keys->rekeys.empty());
}

TEST_F(DiskMoves, WithoutADiskSourceTheCandidatesWait) {
    app->catalogue.cloud_moves.defer(
        std::vector<MoveCandidate>{{PhotoId("disk:/old/a.jpg"), PhotoId("disk:/new/a.jpg"), false}});
    frame();
    frame();
    // Two frames pass without a job, yet the candidate is still pending and is not lost.
    EXPECT_TRUE(held.jobs.empty());
    EXPECT_EQ(app->catalogue.cloud_moves.pending().size(), 1u);
}

}  // namespace
