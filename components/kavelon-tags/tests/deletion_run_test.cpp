/*
 * Exercises a deletion run of DeletionPanel from start to report. begin takes the targets and
 * hands a job to the panel's spawn; the job calls the backend for one target at a time, and poll,
 * called by the test as the UI would, brings progress and finally the result back into the panel.
 * Poll is also what updates the queue, the failures, the status and the freed bytes, so the tests
 * read those after it. ManualSpawn holds the job until the test runs or drops it, except in the
 * case that needs a real thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "fakes.hpp"
#include "kavelon_tags/deletion_panel.hpp"
#include "trash_fakes.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_tags::DeletionFailure;
using kavelon_tags::DeletionPanel;
using kavelon_tags::DeletionResult;
using kavelon_tags::RejectTarget;
using kavelon_tags::TrashFailure;
using kavelon_tags::TrashOutcome;
using tags_test::ManualSpawn;
using tags_test::photos;
using tags_test::ScriptedDeletion;

RejectTarget target(const char* id, std::uint64_t size = 0) {
    return RejectTarget{PhotoId(id), std::string(id) + ".jpg", std::nullopt, std::nullopt, std::nullopt, size};
}

// Sizes count up from 10 in list order, so a, b, c and d get 10, 11, 12 and 13. The tests rely on
// this for freed bytes and for keys.
std::vector<RejectTarget> targets(std::initializer_list<const char*> ids) {
    std::vector<RejectTarget> out;
    std::uint64_t size = 10;
    for (const char* id : ids) out.push_back(target(id, size++));
    return out;
}

std::vector<PhotoId> queue_of(const DeletionPanel& p) { return {p.queue.ids().begin(), p.queue.ids().end()}; }

// Polls a run on real threads until it reports.
DeletionResult wait_for_result(DeletionPanel& panel) {
    // Waits up to 1000 rounds of 5 ms, about five seconds, so a stuck run fails the test rather
    // than hanging it.
    for (int i = 0; i < 1000; ++i) {
        if (auto result = panel.poll()) return std::move(*result);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ADD_FAILURE does not return from the function, which a fatal assertion would need to do and
    // cannot here because a value is returned.
    ADD_FAILURE() << "the run never reported";
    return {};
}

class TrashRun : public tags_test::EnglishTest {
protected:
    void SetUp() override {
        EnglishTest::SetUp();
        // Must be set before begin, which otherwise starts a real thread.
        panel.spawn = workers.spawn();
        // Four frames are queued whatever the test deletes, so a run over fewer targets also shows
        // that the others stay marked.
        for (const PhotoId& id : photos({"a", "b", "c", "d"})) panel.queue.mark(id);
    }
    // Passes on the answer of begin: true when a run started, false when one is already running or
    // there are no targets.
    bool start(std::vector<RejectTarget> ts, kavelon_tags::KeyBeforeMove key = {}) {
        return panel.begin(kavelon_domain::PhotoSource(kavelon_domain::LocalSource{"/photos"}), backend, std::move(ts),
                           [this] { ++repaints; }, std::move(key));
    }

    DeletionPanel panel;
    ManualSpawn workers;
    std::shared_ptr<ScriptedDeletion> backend = std::make_shared<ScriptedDeletion>();
    // Atomic because one test lets the worker run on its own thread while the test thread keeps
    // polling.
    std::atomic<int> repaints{0};
};

TEST_F(TrashRun, OutcomesPairWithTargetsByPositionAndOnlyMovedFramesLeaveTheQueue) {
    backend->answers["b"] = {TrashOutcome::failed(TrashFailure(TrashFailure::Case::IdentityChanged))};
    backend->answers["d"] = {TrashOutcome::failed(TrashFailure::io("Permission denied"))};
    panel.review_open = true;
    ASSERT_TRUE(start(targets({"a", "b", "c", "d"})));
    EXPECT_FALSE(panel.review_open);
    // The status is set by begin itself, before the worker has done anything.
    EXPECT_EQ(panel.status, "Moving to trash: 0 of 4");
    EXPECT_FALSE(panel.poll().has_value()) << "reported before the worker ran";

    workers.run_all();
    EXPECT_EQ(backend->calls, (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}, {"d"}}))
        << "one target per call, in order";
    // Four targets and the final report make 4 + 1 = 5.
    EXPECT_EQ(repaints.load(), 5) << "after each target and once at the end";
    const auto result = panel.poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->moved, photos({"a", "c"}));
    EXPECT_EQ(queue_of(panel), photos({"b", "d"}));
    // Failures keep the order of the targets and carry the finished text. The frames they name are
    // the ones still in the queue.
    EXPECT_EQ(panel.failures,
              (std::vector<DeletionFailure>{{PhotoId("b"), "the file changed or was replaced — deletion refused."},
                                            {PhotoId("d"), "deletion failed: Permission denied"}}));
    EXPECT_EQ(panel.status, "Moved to trash: 2 of 4");
    EXPECT_EQ(panel.deleted_count, 2u);
    // The sizes of b (11) and d (13) are left out because those files were not moved, so the sum
    // is 22.
    EXPECT_EQ(panel.freed_bytes, 10u + 12u) << "the sizes of a and c";
    EXPECT_FALSE(panel.running());
    EXPECT_TRUE(panel.pending.empty());
    EXPECT_FALSE(panel.poll().has_value()) << "a run reports once";
}

// Each call passes one target, so one outcome is expected. An empty answer for a is a failure; b
// counts as moved although a failure follows, and c as failed although a move follows. Reading
// past the first outcome would pair results with the wrong frames.
TEST_F(TrashRun, AnAnswerlessOrOverlongBackendCallCountsByItsFirstOutcome) {
    backend->answers["a"] = {};
    backend->answers["b"] = {TrashOutcome::moved(), TrashOutcome::failed(TrashFailure(TrashFailure::Case::CloudChanged))};
    backend->answers["c"] = {TrashOutcome::failed(TrashFailure(TrashFailure::Case::OutsideSourceRoot)),
                             TrashOutcome::moved()};
    ASSERT_TRUE(start(targets({"a", "b", "c"})));
    workers.run_all();
    const auto result = panel.poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->moved, photos({"b"}));
    EXPECT_EQ(panel.failures,
              (std::vector<DeletionFailure>{
                  {PhotoId("a"), "deletion failed: no response from the service"},
                  {PhotoId("c"), "the file is outside the selected folder — deletion refused."}}));
}

// When no worker reports at all, poll itself ends the run and gives each target a failure. The
// reason has no "deletion failed: " prefix, unlike the one for a backend call that returned an
// empty answer.
TEST_F(TrashRun, AWorkerThatNeverReportsLeavesEveryTargetQueuedWithoutResponse) {
    ASSERT_TRUE(start(targets({"a", "b"})));
    workers.jobs.clear();  // the thread could not start: the job is dropped unrun
    const auto result = panel.poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->moved.empty());
    // Without a report nothing is known to be moved, so no frame may leave the queue.
    EXPECT_EQ(queue_of(panel), photos({"a", "b", "c", "d"}));
    EXPECT_EQ(panel.failures, (std::vector<DeletionFailure>{{PhotoId("a"), "no response from the service"},
                                                            {PhotoId("b"), "no response from the service"}}));
    EXPECT_EQ(panel.status, "Moved to trash: 0 of 2");
    EXPECT_FALSE(panel.running());
}

TEST_F(TrashRun, AWorkerCutShortReportsWhatItMovedAndTheRestStays) {
    // The call for b throws after a was already moved. What was done before the throw must still
    // be reported, or a would stay queued although its file is gone.
    backend->throw_on = "b";
    ASSERT_TRUE(start(targets({"a", "b", "c"})));
    workers.run_all();
    const auto result = panel.poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->moved, photos({"a"}));
    EXPECT_EQ(queue_of(panel), photos({"b", "c", "d"}));
    // Both b, whose call threw, and c, which was never reached, are listed as failures.
    ASSERT_EQ(panel.failures.size(), 2u);
    EXPECT_EQ(panel.failures[0].reason, "no response from the service");
    EXPECT_EQ(panel.failures[1].id, PhotoId("c"));
}

TEST_F(TrashRun, ASecondBeginWhileRunningIsDroppedSilently) {
    ASSERT_TRUE(start(targets({"a"})));
    // Marker values that a begin would overwrite if it touched the panel before noticing the
    // running job.
    panel.status = i18n::Message::verbatim("shown");
    panel.review_open = true;
    EXPECT_FALSE(start(targets({"b"})));
    EXPECT_EQ(workers.jobs.size(), 1u);
    EXPECT_EQ(panel.status, "shown");
    EXPECT_TRUE(panel.review_open);
    // Still the one target of the first run; b was not added to it.
    EXPECT_EQ(panel.pending.size(), 1u);
}

TEST_F(TrashRun, NoTargetsStartNothingAndCloseTheReview) {
    panel.review_open = true;
    // Left over from an earlier run; a begin without targets clears it too, so old failures do not
    // sit beside the new status.
    panel.failures = {{PhotoId("old"), "earlier"}};
    EXPECT_FALSE(start({}));
    EXPECT_EQ(panel.status, "No frames to delete.");
    EXPECT_FALSE(panel.review_open);
    EXPECT_TRUE(panel.failures.empty());
    EXPECT_TRUE(workers.jobs.empty());
    EXPECT_FALSE(panel.running());
}

TEST_F(TrashRun, FreedBytesSaturate) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Adding 10 to max - 5 would wrap round to 4; the total has to stop at max instead.
    panel.freed_bytes = max - 5;
    ASSERT_TRUE(start({target("a", 10)}));
    workers.run_all();
    ASSERT_TRUE(panel.poll().has_value());
    EXPECT_EQ(panel.freed_bytes, max);
}

TEST_F(TrashRun, KeysAreTakenBeforeEachMoveAndKeptForMovedFramesOnly) {
    std::vector<std::string> order;
    backend->on_call = [&] { order.push_back("move"); };
    backend->answers["b"] = {TrashOutcome::failed(TrashFailure(TrashFailure::Case::IdentityChanged))};
    // Keys are 100 plus the size: 110 for a and 111 for b, while c has none. The order list shows
    // that each key is read just before its file goes, since a moved file can no longer be read at
    // its old place.
    auto key = [&](const RejectTarget& t) -> std::optional<std::uint64_t> {
        order.push_back("key " + t.id.text());
        if (t.id == PhotoId("c")) return std::nullopt;
        return 100 + t.size;
    };
    ASSERT_TRUE(start(targets({"a", "b", "c"}), key));
    workers.run_all();
    EXPECT_EQ(order, (std::vector<std::string>{"key a", "move", "key b", "move", "key c", "move"}));
    const auto result = panel.poll();
    ASSERT_TRUE(result.has_value());
    // The key of b is thrown away because its move failed. c was moved but had no key to keep, and
    // that did not stop its move.
    EXPECT_EQ(result->keys_before_move, (std::unordered_map<PhotoId, std::uint64_t>{{PhotoId("a"), 110}}));
}

TEST_F(TrashRun, ProgressIsCountedWhileTheWorkerRunsOnItsOwnThread) {
    panel.spawn = {};  // a real detached thread
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    backend->on_call = [&] {
        // The counter is 0 for a and 1 for b, so the worker stops inside the second call, with
        // exactly one target finished.
        if (calls++ == 1) released.wait();
    };
    backend->answers["a"] = {};  // its reason is worded on the worker
    ASSERT_TRUE(start(targets({"a", "b", "c"})));
    // Progress reaches the status through poll, hence the polling. The target a failed and still
    // counts as done, which gives "1 of 3".
    for (int i = 0; i < 1000 && panel.status != "Moving to trash: 1 of 3"; ++i) {
        EXPECT_FALSE(panel.poll().has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(panel.status, "Moving to trash: 1 of 3");
    // Has to happen before the wait below, because the worker cannot finish b until it is
    // released.
    release.set_value();
    const DeletionResult result = wait_for_result(panel);
    EXPECT_EQ(result.moved, photos({"b", "c"}));
    ASSERT_EQ(panel.failures.size(), 1u);
    EXPECT_EQ(panel.failures[0].reason, "deletion failed: no response from the service")
        << "worded in the interface language, not the worker thread's default";
}

TEST(TrashFailureText, EveryCaseHasItsTextInBothLanguages) {
    struct Case {
        TrashFailure failure;
        const char* en;
        const char* ru;
    };
    using C = TrashFailure::Case;
    // The text of the last row contains "{arg0}", which looks like a placeholder of the message
    // format. It must come out unchanged in both languages.
    const Case cases[] = {
        {TrashFailure(C::CloudSignedOut), "sign in to Yandex to delete a cloud frame.",
         "войдите в Яндекс, чтобы удалить облачный кадр."},
        {TrashFailure(C::MissingSnapshot), "the original file state could not be captured.",
         "не удалось зафиксировать исходное состояние файла."},
        {TrashFailure(C::MissingSourceRoot), "the source folder for validation could not be determined.",
         "не удалось определить исходную папку для проверки."},
        {TrashFailure(C::OutsideSourceRoot), "the file is outside the selected folder — deletion refused.",
         "файл вне выбранной папки — удаление отклонено."},
        {TrashFailure(C::IdentityChanged), "the file changed or was replaced — deletion refused.",
         "файл изменён или заменён — удаление отклонено."},
        {TrashFailure(C::CloudChanged), "the Yandex Disk frame changed or is gone — refresh the list and retry.",
         "кадр на Яндекс Диске изменился или исчез — обновите список и повторите."},
        {TrashFailure::io("{arg0} No space"), "deletion failed: {arg0} No space", "ошибка удаления: {arg0} No space"},
    };
    for (const Case& c : cases) {
        // The same failure object is worded twice, so the text has to follow the language current
        // at the time of the call, not at construction.
        i18n::set_current_lang(i18n::Lang::En);
        EXPECT_EQ(c.failure.message(), c.en);
        // Russian comes second, so the test ends in the language that EnglishTest also restores in
        // its teardown.
        i18n::set_current_lang(i18n::Lang::Ru);
        EXPECT_EQ(c.failure.message(), c.ru);
    }
}

}  // namespace
