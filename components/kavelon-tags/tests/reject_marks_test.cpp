/*
 * Checks the queue of frames marked for deletion, from toggling and storing marks to the review
 * that hands out deletion targets. A review runs in steps: request_deletion_review starts
 * capturing the marked files through a worker, poll_review picks up the result and opens the
 * panel, and confirm_deletions returns the targets or leaves them to a later poll. The fixtures
 * replace the status line, the mark store and the worker, so a test decides when a capture runs
 * and reads back each text and write. The last two tests use the real worker thread and the JSON
 * mark store without the queue.
 */
#include "kavelon_tags/reject_marks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes.hpp"
#include "kavelon_base/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_domain::PhotoId;
using kavelon_gallery::Gallery;
using kavelon_gallery::GalleryItem;
using kavelon_tags::RejectMarks;
using kavelon_tags::RejectTarget;
using kavelon_tags::ReviewContext;
using tags_test::FakeMarkStore;
using tags_test::photos;

// Keeps each text in order, so a test can check the last message and also that no message was
// added. last() gives an empty string when nothing was reported.
class Status final : public kavelon_tags::StatusLine {
public:
    void set_status(i18n::Message text) override { texts.push_back(text.str()); }
    std::string last() const { return texts.empty() ? std::string() : texts.back(); }
    std::vector<std::string> texts;
};

// Holds the capture jobs until the test runs them.
struct ManualWorkers {
    std::vector<std::function<void()>> jobs;
    // The returned function keeps a pointer to this object, so the ManualWorkers must outlive
    // whatever holds the spawner.
    kavelon_tags::RejectCapture::Spawn spawn() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void run_all() {
        // The list is moved out before any job runs, so a job that spawns another adds to the
        // emptied list and not to the one being iterated. Such a job waits for the next run_all.
        // It also means that jobs.size() after a run counts just what was spawned since.
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) job();
    }
};

GalleryItem item(const char* id, std::optional<fs::path> path, std::uint64_t size = 0) {
    GalleryItem it;
    it.id = PhotoId(id);
    it.name = std::string(id) + ".jpg";
    it.media_path = std::move(path);
    it.size = size;
    return it;
}

std::vector<PhotoId> queue_of(const RejectMarks& m) {
    const auto ids = m.panel().queue.ids();
    return {ids.begin(), ids.end()};
}

std::vector<PhotoId> ids_of(const std::vector<RejectTarget>& targets) {
    std::vector<PhotoId> out;
    for (const auto& t : targets) out.push_back(t.id);
    return out;
}

// The order of the members matters: marks is built from the four above it and holds callbacks into
// workers and repaints, so it must be declared last, which also destroys it first.
class Marks : public tags_test::EnglishTest {
protected:
    Status status;
    std::shared_ptr<FakeMarkStore> store = std::make_shared<FakeMarkStore>();
    ManualWorkers workers;
    int repaints = 0;
    RejectMarks marks{status, store, workers.spawn(), [this] { ++repaints; }};
};

TEST_F(Marks, TogglingMarksAMixedListAsAWholeAndUnmarksOnlyWhenAllAreMarked) {
    struct Case {
        std::vector<PhotoId> before;
        std::vector<PhotoId> toggled;
        std::vector<PhotoId> after;
    };
    // In the second case a is marked and b is not, so the list counts as mixed: b is appended, a
    // keeps its place, and the queue becomes c, a, b. In the third case both c and a are marked,
    // so both go and b stays. The fourth names a twice on an empty queue and must give one entry,
    // not a mark that the repeat takes back.
    const Case cases[] = {
        {photos({"a"}), photos({"a", "b"}), photos({"a", "b"})},
        {photos({"c", "a"}), photos({"b", "a"}), photos({"c", "a", "b"})},
        {photos({"a", "b", "c"}), photos({"c", "a"}), photos({"b"})},
        {{}, photos({"a", "a"}), photos({"a"})},
        {photos({"a"}), photos({"a"}), {}},
    };
    for (const Case& c : cases) {
        Status s;
        auto st = std::make_shared<FakeMarkStore>();
        RejectMarks m(s, st);
        // The queue starts empty, so this first toggle marks everything in before and sets up the
        // state under test.
        m.toggle_reject_all(c.before);
        m.toggle_reject_all(c.toggled);
        EXPECT_EQ(queue_of(m), c.after);
        EXPECT_EQ(st->stored, c.after);
        EXPECT_EQ(s.last(), "In the trash queue: " + std::to_string(c.after.size()));
    }
}

TEST_F(Marks, AnEmptyToggleChangesAndWritesNothing) {
    marks.toggle_reject(PhotoId("a"));
    // The toggle above has already written and reported once, so the counts are compared with
    // these values and not with zero.
    const int saves = store->saves;
    const auto texts = status.texts.size();
    marks.toggle_reject_all({});
    EXPECT_EQ(store->saves, saves);
    EXPECT_EQ(status.texts.size(), texts);
    EXPECT_EQ(queue_of(marks), photos({"a"}));
}

TEST_F(Marks, AFailedWriteIsReportedInsteadOfTheQueueLength) {
    store->fail_save = "attempt to write a readonly database";
    marks.toggle_reject(PhotoId("a"));
    EXPECT_EQ(status.last(), "Failed to save the deletion queue: attempt to write a readonly database");
    // A failed save does not roll the mark back: the queue in memory runs ahead of the store.
    EXPECT_TRUE(marks.is_marked(PhotoId("a")));
}

TEST_F(Marks, TheStoredQueueComesBackInStoredOrderWithoutDuplicates) {
    store->stored = photos({"c", "a", "c", "b"});
    marks.load_stored();
    // The second c is dropped and the first keeps its place, so c, a, c, b becomes c, a, b. A
    // successful load says nothing in the status line.
    EXPECT_EQ(queue_of(marks), photos({"c", "a", "b"}));
    EXPECT_TRUE(status.texts.empty());

    Status s;
    auto broken = std::make_shared<FakeMarkStore>();
    broken->fail_load = "expected value at line 1 column 2";
    RejectMarks m(s, broken);
    m.load_stored();
    EXPECT_TRUE(m.panel().queue.empty());
    EXPECT_EQ(s.last(), "Failed to read the deletion queue: expected value at line 1 column 2");
}

TEST_F(Marks, PruningKeepsOnlyListedFramesAndWritesOnceWhenSomethingWent) {
    marks.toggle_reject_all(photos({"a", "b"}));
    const int saves = store->saves;
    Gallery only_b;
    only_b.items = {item("b", std::nullopt)};
    // a is not in the gallery and leaves the queue, which costs one save. Repeating the call finds
    // nothing stale and must not write again.
    marks.prune_stale_deletion(&only_b);
    EXPECT_EQ(queue_of(marks), photos({"b"}));
    EXPECT_EQ(store->saves, saves + 1);
    marks.prune_stale_deletion(&only_b);
    // A null gallery means there is no list to compare with, so the queue is left alone and not
    // emptied.
    marks.prune_stale_deletion(nullptr);
    EXPECT_EQ(store->saves, saves + 1);
    EXPECT_EQ(queue_of(marks), photos({"b"}));
}

TEST_F(Marks, TheComparisonsVerdictsDecideItsFrames) {
    marks.toggle_reject_all(photos({"x", "b"}));
    const std::vector<PhotoId> frames = photos({"a", "b", "c"});
    // The flags run parallel to frames. a and c are added, b loses its mark, and x keeps its own
    // because it is not part of the comparison, so x, b turns into x, a, c.
    const bool to_delete[] = {true, false, true};
    marks.apply_comparison_marks(frames, to_delete);
    EXPECT_EQ(queue_of(marks), photos({"x", "a", "c"}));
    EXPECT_EQ(store->stored, photos({"x", "a", "c"}));
    EXPECT_EQ(status.last(), "In the trash queue: 3");
}

class Review : public Marks {
protected:
    void SetUp() override {
        Marks::SetUp();
        // The sizes given to the items match these contents: "first frame" is 11 bytes and
        // "second" is 6. Each stream is a temporary that closes at the end of its statement, so
        // the files are complete before a capture reads them.
        std::ofstream(dir / "a.jpg") << "first frame";
        std::ofstream(dir / "b.jpg") << "second";
        gallery.items = {item("a", dir / "a.jpg", 11), item("b", dir / "b.jpg", 6),
                         item("gone", dir / "gone.jpg"),
                         item("cloud", fs::path("yadisk://disk/Photos/c.jpg"), 9)};
        // The version goes to the last item, cloud. It has no local file to take a snapshot of, so
        // this is what its target carries to identify the resource.
        gallery.items.back().version = kavelon_domain::ResourceVersion{std::nullopt, 9, "d41d8"};
    }
    ReviewContext context() const { return {&gallery, false, false, true}; }

    kavelon_base::TempDir dir;
    Gallery gallery;
};

TEST_F(Review, AnEmptyQueueOpensNothing) {
    // The message must reach both the status line and the panel, and no capture may be spawned for
    // an empty queue.
    marks.request_deletion_review(context());
    EXPECT_EQ(status.last(), "No frames to delete.");
    EXPECT_EQ(marks.panel().status, "No frames to delete.");
    EXPECT_FALSE(marks.panel().review_open);
    EXPECT_TRUE(workers.jobs.empty());
}

TEST_F(Review, OpensOnlyOnceTheFilesAreCapturedOffTheUiThread) {
    // Five marks cover the different outcomes: two real files, a local path with no file, a remote
    // path, and an id the gallery does not list.
    marks.toggle_reject_all(photos({"b", "gone", "cloud", "unlisted", "a"}));
    marks.request_deletion_review(context());
    EXPECT_EQ(status.last(), "Marked for deletion: 5");
    EXPECT_FALSE(marks.panel().review_open) << "opened before the files were captured";
    ASSERT_EQ(workers.jobs.size(), 1u);
    // Polling before the job has run yields nothing and must leave the review closed.
    EXPECT_FALSE(marks.poll_review(context()).has_value());
    EXPECT_FALSE(marks.panel().review_open);

    workers.run_all();
    // The finished job asks for one repaint. The review opens in the poll that follows, not in the
    // job itself, and that poll returns no targets because nobody has confirmed yet.
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(marks.poll_review(context()).has_value());
    EXPECT_TRUE(marks.panel().review_open);

    const auto targets = marks.confirm_deletions(context());
    ASSERT_TRUE(targets.has_value());
    // Targets follow the order of the queue, not of the gallery, and unlisted is left out, so five
    // marks give four targets.
    EXPECT_EQ(ids_of(*targets), photos({"b", "gone", "cloud", "a"}));
    const RejectTarget& b = (*targets)[0];
    ASSERT_TRUE(b.snapshot.has_value());
    // The snapshot stores the canonical path, which can differ from dir / "b.jpg" when the
    // temporary directory is reached through a symbolic link.
    EXPECT_EQ(b.snapshot->path, fs::canonical(dir / "b.jpg"));
    EXPECT_EQ(b.snapshot->size, 6u);
    EXPECT_TRUE(b.snapshot->content_fingerprint.has_value());
    EXPECT_EQ(b.name, "b.jpg");
    EXPECT_EQ(b.size, 6u);
    EXPECT_FALSE((*targets)[1].snapshot.has_value()) << "a file deleted outside the program";
    EXPECT_FALSE((*targets)[2].snapshot.has_value());
    EXPECT_EQ((*targets)[2].version, gallery.items[3].version);
    EXPECT_EQ(queue_of(marks).size(), 5u) << "confirming must not change the queue";
}

TEST_F(Review, AConfirmationWaitsForMarksAddedWhileTheReviewIsOpen) {
    marks.toggle_reject(PhotoId("a"));
    marks.request_deletion_review(context());
    workers.run_all();
    (void)marks.poll_review(context());
    ASSERT_TRUE(marks.panel().review_open);

    marks.toggle_reject(PhotoId("b"));
    // b has no capture yet, so confirming returns nothing and starts one. The confirmation is
    // remembered, and the poll after the capture delivers the targets without a second confirm.
    EXPECT_FALSE(marks.confirm_deletions(context()).has_value());
    ASSERT_EQ(workers.jobs.size(), 1u) << "only the new mark needs capturing";
    workers.run_all();
    const auto targets = marks.poll_review(context());
    ASSERT_TRUE(targets.has_value());
    EXPECT_EQ(ids_of(*targets), photos({"a", "b"}));
    EXPECT_TRUE((*targets)[1].snapshot.has_value());
    EXPECT_FALSE(marks.poll_review(context()).has_value()) << "handed over twice";
}

TEST_F(Review, UnmarkedFramesLeaveTheTargets) {
    marks.toggle_reject_all(photos({"a", "b"}));
    marks.request_deletion_review(context());
    workers.run_all();
    (void)marks.poll_review(context());
    // a was captured before it was unmarked. The targets follow the queue at the time of
    // confirming, so its capture must not bring it back.
    marks.toggle_reject(PhotoId("a"));
    const auto targets = marks.confirm_deletions(context());
    ASSERT_TRUE(targets.has_value());
    EXPECT_EQ(ids_of(*targets), photos({"b"}));
}

TEST_F(Review, RefusalsCloseTheReviewAndKeepTheQueue) {
    struct Case {
        ReviewContext context;
        std::string text;
    };
    const Case cases[] = {
        {{nullptr, false, true, true}, "A public-link source is read-only"},
        {{nullptr, false, false, false}, "Moving to trash is available in the desktop version."},
    };
    for (const Case& c : cases) {
        marks.toggle_reject_all(photos({"a"}));
        marks.request_deletion_review(context());
        workers.run_all();
        (void)marks.poll_review(context());
        ASSERT_TRUE(marks.panel().review_open);
        EXPECT_FALSE(marks.confirm_deletions(c.context).has_value());
        EXPECT_EQ(status.last(), c.text);
        EXPECT_FALSE(marks.panel().review_open);
        EXPECT_EQ(queue_of(marks), photos({"a"}));
        // Unmarks a again, so the toggle at the start of the next case marks it. Left in the
        // queue, it would be unmarked there and the review would have nothing to show.
        marks.toggle_reject(PhotoId("a"));
    }
}

TEST_F(Review, ConfirmingWhileATrashRunIsUnderWayDoesNothing) {
    marks.toggle_reject(PhotoId("a"));
    marks.request_deletion_review(context());
    workers.run_all();
    (void)marks.poll_review(context());
    const auto texts = status.texts;
    ReviewContext busy = context();
    busy.session_running = true;
    // The refusal is silent and keeps the review open, so the same confirmation goes through once
    // the run is over.
    EXPECT_FALSE(marks.confirm_deletions(busy).has_value());
    EXPECT_EQ(status.texts, texts);
    EXPECT_TRUE(marks.panel().review_open);
    EXPECT_TRUE(marks.confirm_deletions(context()).has_value());
}

TEST_F(Review, WithoutAGalleryTheReviewOpensWithNoTargets) {
    marks.toggle_reject(PhotoId("a"));
    const ReviewContext none{nullptr, false, false, true};
    // With no gallery there is nothing to capture, so the review opens within the request, without
    // a worker or a poll.
    marks.request_deletion_review(none);
    EXPECT_TRUE(marks.panel().review_open);
    const auto targets = marks.confirm_deletions(none);
    // An engaged but empty result means the confirmation was accepted with nothing to delete,
    // which differs from nullopt, where no targets are handed over.
    ASSERT_TRUE(targets.has_value());
    EXPECT_TRUE(targets->empty());
}

TEST_F(Review, AWorkerThatNeverAnswersLeavesTargetsWithoutSnapshots) {
    marks.toggle_reject(PhotoId("a"));
    marks.request_deletion_review(context());
    // Destroying the job unrun must not leave the review waiting for ever: the next poll opens it,
    // and the target is still listed, just without a snapshot.
    workers.jobs.clear();  // the job died unrun
    (void)marks.poll_review(context());
    ASSERT_TRUE(marks.panel().review_open);
    const auto targets = marks.confirm_deletions(context());
    ASSERT_TRUE(targets.has_value());
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_FALSE((*targets)[0].snapshot.has_value());
}

TEST_F(Review, ANewGalleryOrACancelDropsTheCaptures) {
    marks.toggle_reject(PhotoId("a"));
    marks.request_deletion_review(context());
    workers.run_all();
    (void)marks.poll_review(context());
    marks.close_review();
    EXPECT_FALSE(marks.panel().review_open);
    // run_all emptied the job list, so the one job counted below comes from this second request.
    // Closing the review threw away the earlier capture of a.
    marks.request_deletion_review(context());
    EXPECT_EQ(workers.jobs.size(), 1u) << "a reopened review reads the files again";
}

TEST(RejectCapture, TheDefaultWorkerIsARealThread) {
    kavelon_base::TempDir dir;
    std::ofstream(dir / "x.jpg") << "bytes";
    // Atomic because the callback can run on the capture thread while the test thread reads the
    // counter.
    std::atomic<int> repaints{0};
    // An empty spawner selects the built-in thread.
    kavelon_tags::RejectCapture capture({}, [&] { ++repaints; });
    RejectTarget target{PhotoId("x"), "x.jpg", dir / "x.jpg", std::nullopt, std::nullopt, 5};
    capture.start({target});
    std::optional<std::vector<RejectTarget>> done;
    // Waits at most 500 times 10 ms, about five seconds, so a capture that never finishes fails
    // the test and does not hang it.
    for (int i = 0; i < 500 && !done; ++i) {
        done = capture.poll();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done.has_value());
    ASSERT_EQ(done->size(), 1u);
    EXPECT_TRUE((*done)[0].snapshot.has_value());
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_FALSE(capture.running());
}

TEST(SettingMarkStore, KeepsAJsonListUnderTheDeletionQueueKey) {
    std::map<std::string, std::string> settings;
    kavelon_tags::SettingMarkStore store(
        [&](std::string_view key) -> std::expected<std::optional<std::string>, std::string> {
            const auto found = settings.find(std::string(key));
            if (found == settings.end()) return std::optional<std::string>();
            return found->second;
        },
        [&](std::string_view key, std::string_view value) -> std::expected<void, std::string> {
            settings[std::string(key)] = value;
            return {};
        });
    // A missing key is an empty queue, not an error.
    EXPECT_EQ(store.load(), std::vector<PhotoId>{});
    ASSERT_TRUE(store.save(photos({"local:/a \"1\".jpg", "disk:/b.jpg"})).has_value());
    EXPECT_EQ(settings.at("deletion_queue"), R"(["local:/a \"1\".jpg","disk:/b.jpg"])");
    EXPECT_EQ(store.load(), photos({"local:/a \"1\".jpg", "disk:/b.jpg"}));
    // The settings' codec decides, as on the first frame: a text that is
    // not a list of strings holds no marks.
    for (const char* text : {"[1]", "not json", "{\"a\":1}"}) {
        // A bad text also loads as a successful empty list. "[1]" is valid JSON and a list, but
        // its element is not a string.
        settings["deletion_queue"] = text;
        EXPECT_EQ(store.load(), std::vector<PhotoId>{}) << text;
    }
}

}  // namespace
