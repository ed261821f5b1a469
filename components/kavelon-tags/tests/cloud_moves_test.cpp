/*
 * Checks how CloudMoves decides that a photo seen under a new disk path was moved there: the old
 * path must be reported gone. Candidates enter through defer, a first poll hands them to a
 * background probe, and a later poll returns the confirmed ones. Most cases hold the probe in
 * HeldJobs, so the test chooses when it runs, and script the answers in MemoryDisk. The last two
 * cases start CloudMoves without a spawn of their own, to cover real threads and a refused one.
 */
#include "kavelon_tags/cloud_moves.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "disk_fakes.hpp"
#include "kavelon_base/worker.hpp"

namespace {

using kavelon_tags::CloudMoves;
using kavelon_tags::MoveCandidate;
using tags_test::HeldJobs;
using tags_test::MemoryDisk;
using tags_test::Presence;

// Adds the "disk:" prefix to both paths, so callers write bare paths such as "/old/a.jpg", the
// same form the fake disk uses as its keys.
MoveCandidate candidate(const char* old_path, const char* new_path, bool had_edit = false) {
    return {kavelon_domain::PhotoId(std::string("disk:") + old_path),
            kavelon_domain::PhotoId(std::string("disk:") + new_path), had_edit};
}

std::vector<std::string> old_ids(const std::vector<MoveCandidate>& moves) {
    std::vector<std::string> out;
    for (const auto& m : moves) out.push_back(m.old_id.text());
    return out;
}

class CloudMovesTest : public ::testing::Test {
protected:
    // Polls once to start a probe, runs it, and polls for its answer.
    std::optional<std::vector<MoveCandidate>> probe_round() {
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the poll's answer.
        EXPECT_FALSE(moves.poll(disk, repaint).has_value()) << "a probe answered before it ran";
        jobs.run_all();
        return moves.poll(disk, repaint);
    }

    // Must stay declared above moves: members are built in order, and the spawn given to moves
    // keeps a pointer to this object.
    HeldJobs jobs;
    CloudMoves moves{jobs.spawn()};
    std::shared_ptr<MemoryDisk> disk = std::make_shared<MemoryDisk>();
    int repaints = 0;
    CloudMoves::Repaint repaint = [this] { ++repaints; };
};

// Four candidates cover the four outcomes: exists, gone, cannot tell and an error. Gone is the one
// that confirms. Exists marks the pair as a copy, while the other two leave the question open.
TEST_F(CloudMovesTest, OnlyAnOldFileThatIsGoneConfirmsAMove) {
    disk->presence = {{"/old/gone.jpg", Presence::Gone},
                      {"/old/there.jpg", Presence::Exists},
                      {"/old/unknown.jpg", Presence::CannotTell}};
    // "/old/broken.jpg" has no scripted answer: the fake fails with an error.
    const std::vector<MoveCandidate> all{
        candidate("/old/there.jpg", "/new/there.jpg"), candidate("/old/gone.jpg", "/new/gone.jpg", true),
        candidate("/old/unknown.jpg", "/new/unknown.jpg"), candidate("/old/broken.jpg", "/new/broken.jpg")};
    moves.defer(all);
    const auto confirmed = probe_round();
    ASSERT_TRUE(confirmed.has_value());
    ASSERT_EQ(*confirmed, (std::vector<MoveCandidate>{candidate("/old/gone.jpg", "/new/gone.jpg", true)}));
    // The old paths are asked about in the order they were deferred, and the error on the last one
    // does not undo the confirmed move. The extra parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(disk->recorded(),
              (std::vector<std::string>{"exists /old/there.jpg", "exists /old/gone.jpg",
                                        "exists /old/unknown.jpg", "exists /old/broken.jpg"}));
    // One repaint for the whole probe, not one for each of the four paths.
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(moves.probing());
    EXPECT_FALSE(moves.poll(disk, repaint).has_value()) << "a confirmed move came back twice";

    // The copy is remembered; the undecided ones are asked again after the
    // next listing.
    EXPECT_TRUE(moves.known_copy({all[0].old_id, all[0].new_id}));
    EXPECT_FALSE(moves.known_copy({all[2].old_id, all[2].new_id}));
    moves.defer(all);
    // Four are deferred again, but the pair whose old file still exists is already known as a
    // copy, which leaves three.
    EXPECT_EQ(moves.pending().size(), 3u);
    // Empties the record so that the next comparison sees the second round alone.
    disk->calls.clear();
    (void)probe_round();
    EXPECT_EQ(disk->recorded(), (std::vector<std::string>{"exists /old/gone.jpg", "exists /old/unknown.jpg",
                                                          "exists /old/broken.jpg"}));
}

// A known copy is remembered as a pair of old and new id, not by the old id alone. Otherwise a
// real move of the same file to a different place would be skipped.
TEST_F(CloudMovesTest, AnotherNewKeyForAKnownCopyIsStillProbed) {
    disk->presence = {{"/old/a.jpg", Presence::Exists}};
    moves.defer(std::vector{candidate("/old/a.jpg", "/album/a.jpg")});
    ASSERT_TRUE(probe_round().has_value());
    // The old file is now gone, so the remembered pair would be confirmed too if it were probed
    // again. Its absence from the result shows that it was filtered out beforehand.
    disk->presence = {{"/old/a.jpg", Presence::Gone}};
    moves.defer(
        std::vector{candidate("/old/a.jpg", "/album/a.jpg"), candidate("/old/a.jpg", "/elsewhere/a.jpg")});
    ASSERT_EQ(moves.pending().size(), 1u);
    const auto confirmed = probe_round();
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(*confirmed, (std::vector<MoveCandidate>{candidate("/old/a.jpg", "/elsewhere/a.jpg")}));
}

// A null disk must not use up the candidates: they stay pending, and no job is started that would
// have nothing to ask.
TEST_F(CloudMovesTest, WithoutADiskSourceTheCandidatesWait) {
    moves.defer(std::vector{candidate("/old/a.jpg", "/new/a.jpg")});
    EXPECT_FALSE(moves.poll(nullptr, repaint).has_value());
    EXPECT_EQ(moves.pending().size(), 1u);
    EXPECT_FALSE(moves.probing());
    EXPECT_TRUE(jobs.jobs.empty());
}

// Three old ids that give no usable disk path: a local photo, a path containing "..", and text
// with no known form. Their new ids are well formed, so the old id alone decides. They must not
// stay pending, or they would come back at every poll.
TEST_F(CloudMovesTest, CandidatesWithoutAValidDiskPathAreDroppedUnasked) {
    const std::vector<MoveCandidate> odd{
        {kavelon_domain::PhotoId("local:00112233445566778899aabbccddeeff/a.jpg"),
         kavelon_domain::PhotoId("disk:/n/a.jpg")},
        {kavelon_domain::PhotoId("disk:/x/../a.jpg"), kavelon_domain::PhotoId("disk:/n/b.jpg")},
        {kavelon_domain::PhotoId("nonsense"), kavelon_domain::PhotoId("disk:/n/c.jpg")},
    };
    moves.defer(odd);
    EXPECT_FALSE(moves.poll(disk, repaint).has_value());
    EXPECT_TRUE(moves.pending().empty());
    EXPECT_FALSE(moves.probing());
    EXPECT_TRUE(jobs.jobs.empty());
}

TEST_F(CloudMovesTest, ClearForgetsTheProbeInFlightAndItsAnswerIsLost) {
    disk->presence = {{"/old/a.jpg", Presence::Gone}, {"/old/b.jpg", Presence::Gone}};
    moves.defer(std::vector{candidate("/old/a.jpg", "/new/a.jpg")});
    EXPECT_FALSE(moves.poll(disk, repaint).has_value());
    ASSERT_TRUE(moves.probing());
    // Candidates deferred during a probe wait for the next one.
    moves.defer(std::vector{candidate("/old/b.jpg", "/new/b.jpg")});
    // The count is one because "/old/a.jpg" left the pending list when its probe started; just
    // "/old/b.jpg" waits.
    EXPECT_EQ(moves.pending().size(), 1u);
    moves.clear();
    EXPECT_FALSE(moves.probing());
    EXPECT_TRUE(moves.pending().empty());
    jobs.run_all();  // the old thread finishes into nothing
    // The abandoned probe did find "/old/a.jpg" gone, yet nothing is reported. Pending is empty as
    // well, so this poll starts no new job.
    EXPECT_FALSE(moves.poll(disk, repaint).has_value());
    EXPECT_TRUE(jobs.jobs.empty());
}

// Dropping the job destroys it unrun, as when a thread dies. The poll then returns an empty list,
// which differs from nullopt: the probe is over and confirmed nothing. The candidates do not
// return to pending, so a later defer has to bring them back.
TEST_F(CloudMovesTest, AProbeThatEndsWithoutAnAnswerDropsItsCandidates) {
    disk->presence = {{"/old/a.jpg", Presence::Gone}};
    moves.defer(std::vector{candidate("/old/a.jpg", "/new/a.jpg")});
    EXPECT_FALSE(moves.poll(disk, repaint).has_value());
    jobs.drop_all();
    const auto confirmed = moves.poll(disk, repaint);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_TRUE(confirmed->empty());
    EXPECT_FALSE(moves.probing());
    EXPECT_TRUE(moves.pending().empty());
}

// The Disk answers only when the test lets it, so the probe runs on its own
// thread while the UI keeps polling.
class GatedDisk final : public kavelon_domain::DiskSourceBackend {
public:
    std::expected<Presence, std::string> file_exists(const kavelon_domain::RemotePath&) override {
        std::unique_lock lock(mutex);
        // Waiting on the flag covers both a spurious wakeup and a gate opened before the probe
        // arrives here.
        opened.wait(lock, [&] { return open; });
        return Presence::Gone;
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
    void let_through() {
        // The flag changes under the mutex, so a probe between its check and its sleep cannot miss
        // the notification.
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }

    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

TEST(CloudMovesThread, PollingNeverWaitsForTheDisk) {
    CloudMoves moves;  // a real background thread
    auto disk = std::make_shared<GatedDisk>();
    // Atomic, so a repaint requested from the probe's thread can be counted here without a data
    // race.
    std::atomic<int> repaints{0};
    const CloudMoves::Repaint repaint = [&] { ++repaints; };
    moves.defer(std::vector{candidate("/old/a.jpg", "/new/a.jpg")});
    EXPECT_FALSE(moves.poll(disk, repaint).has_value());
    // The gate is still shut, so a poll that waited for the answer would hang here instead of
    // returning nullopt.
    EXPECT_FALSE(moves.poll(disk, repaint).has_value()) << "the poll waited for the Disk";
    EXPECT_TRUE(moves.probing());
    disk->let_through();
    std::optional<std::vector<MoveCandidate>> confirmed;
    // Gives the probe up to 1000 rounds of 10 ms, about ten seconds, before the assertion below
    // fails.
    for (int i = 0; i < 1000 && !confirmed; ++i) {
        confirmed = moves.poll(disk, repaint);
        if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(old_ids(*confirmed), (std::vector<std::string>{"disk:/old/a.jpg"}));
    EXPECT_EQ(repaints.load(), 1);
}

TEST(CloudMovesThread, ARefusedThreadDropsTheCheckWithoutStoppingTheUi) {
    CloudMoves moves;
    auto disk = std::make_shared<MemoryDisk>();
    moves.defer(std::vector{candidate("/old/a.jpg", "/new/a.jpg")});
    // Has to come before the first poll, since that is the call that tries to start the thread.
    kavelon_base::worker::testing::refuse_next_spawns(1);
    EXPECT_FALSE(moves.poll(disk, {}).has_value());
    // The refused start looks like a probe that ended without an answer: an empty list arrives,
    // and the disk was not asked anything.
    const auto confirmed = moves.poll(disk, {});
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_TRUE(confirmed->empty());
    EXPECT_TRUE(disk->recorded().empty());
}

}  // namespace
