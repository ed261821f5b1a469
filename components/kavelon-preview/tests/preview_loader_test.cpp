/*
 * Puts the preview loader and its store thread through queueing, refusal, failure and eviction.
 * The busy tests hold the decode workers at one Latch inside FakeResolver, so later requests stay
 * waiting in a known state. Other loader tests decode a real or absent file and poll drain until
 * the messages have come. The store tests call run_store_thread or write_store directly on a
 * MemoryCache, and the sender has to be dropped first or while the thread runs, since that is what
 * lets the thread return.
 */
#include "kavelon_preview/preview_loader.hpp"

#include <gtest/gtest.h>

#include "image_files.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "remote_fakes.hpp"

namespace preview_test {
namespace {

using kavelon_domain::HashAlgorithm;
using kavelon_domain::PhotoId;

namespace media = kavelon_preview::media_source;

Request request_for(const std::string& id, bool original = false) {
    Request r;
    r.id = PhotoId(id);
    r.path = "yadisk://" + id + ".jpg";
    r.original = original;
    return r;
}

// Every decode worker waits inside a remote preview fetch until released.
class BusyLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The gate goes in before the resolver is installed, because resolve_preview reads the
        // pointer without a lock.
        resolver->preview_gate = gate;
        media::switch_remote_source(resolver);
    }
    void TearDown() override {
        // Workers may still be blocked in the fetch. An opened Latch stays open, so fetches that
        // begin later pass as well.
        gate->open();
        media::switch_remote_source(nullptr);
    }

    // Fills the workers one by one. Each request must have reached the fetch before the next is
    // made, since a request still waiting is displaced by a newer one. With three workers the
    // waiting counter goes 1, 2, 3, and from then on new requests can only wait.
    void occupy_every_worker() {
        for (std::size_t i = 0; i < loader.decode_workers(); ++i) {
            ASSERT_TRUE(loader.request(request_for("busy" + std::to_string(i))));
            ASSERT_TRUE(wait_for([&] { return resolver->waiting.load() == static_cast<int>(i + 1); }));
        }
    }

    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    std::shared_ptr<Latch> gate = std::make_shared<Latch>();
    std::shared_ptr<CountingRepainter> repainter = std::make_shared<CountingRepainter>();
    // Declared last because its initializer uses the repainter, and so destroyed first.
    PreviewLoader loader = PreviewLoader::spawn(repainter, nullptr, make_budget_cell());
};

// The key of a request is the photo id together with the original flag. A request that only waits,
// with no worker on it yet, already counts as in flight.
TEST_F(BusyLoaderTest, KeysInFlightAreRefusedAndViewsAreTrackedApart) {
    occupy_every_worker();
    EXPECT_TRUE(loader.request(request_for("a")));
    EXPECT_FALSE(loader.request(request_for("a"))) << "same frame and view while in flight";
    EXPECT_TRUE(loader.request(request_for("a", true))) << "the unedited view is its own request";
}

// One request waits at a time: b pushes out a and frees its key, then the second a pushes out b in
// the same way.
TEST_F(BusyLoaderTest, NewerWaitingRequestDisplacesTheOlder) {
    occupy_every_worker();
    ASSERT_TRUE(loader.request(request_for("a")));
    ASSERT_TRUE(loader.request(request_for("b")));
    EXPECT_FALSE(loader.in_flight({PhotoId("a"), false})) << "a was dropped undecoded";
    EXPECT_TRUE(loader.request(request_for("a"))) << "and can be asked for again at once";
    EXPECT_FALSE(loader.in_flight({PhotoId("b"), false}));
}

// Forgetting an unknown id changes nothing for the others. Forgetting busy0 frees its key at once,
// although a worker still sits in its fetch.
TEST_F(BusyLoaderTest, ForgetAndStop) {
    occupy_every_worker();
    loader.forget(PhotoId("nothing"));
    EXPECT_TRUE(loader.in_flight({PhotoId("busy0"), false}));
    loader.forget(PhotoId("busy0"));
    EXPECT_FALSE(loader.in_flight({PhotoId("busy0"), false}));
    loader.stop();
    EXPECT_FALSE(loader.request(request_for("c")));
    // The key of busy0 was freed above, so this refusal comes from stop() and not from a request
    // in flight.
    EXPECT_FALSE(loader.request(request_for("busy0")));
}

TEST(PreviewLoader, FullTierReleasesItsKeyAndRepaintsOncePerDrain) {
    kavelon_base::TempDir dir;
    auto repainter = std::make_shared<CountingRepainter>();
    PreviewLoader loader = PreviewLoader::spawn(repainter, nullptr, make_budget_cell());
    Request r;
    r.id = PhotoId("p");
    r.path = write_jpeg(dir / "p.jpg", 200, 100);
    ASSERT_TRUE(loader.request(r));
    // Three tiers; a repaint is asked only while none is pending since the
    // last drain.
    std::vector<PreviewMessage> all;
    // Tiers may arrive over several drains, so they are added up across polls rather than expected
    // in one.
    ASSERT_TRUE(wait_for([&] {
        auto got = loader.drain();
        for (auto& m : got) all.push_back(std::move(m));
        return all.size() == 3;
    }));
    // Checked without waiting: the key has to be free by the time the Full message can be drained.
    EXPECT_FALSE(loader.in_flight({PhotoId("p"), false}));
    // An upper bound, since the count depends on timing: three tiers sent between two drains share
    // one repaint, while a drain after each gives three.
    EXPECT_LE(repainter->count.load(), 3);
    std::vector<PreviewSize> tiers;
    for (const auto& m : all) tiers.push_back(std::get<PreviewMessage::Ready>(m.value).tier);
    EXPECT_EQ(tiers, (std::vector<PreviewSize>{PreviewSize::Medium, PreviewSize::Large, PreviewSize::Full}));
    EXPECT_EQ(std::get<PreviewMessage::Ready>(all[0].value).generation, 1u);
    EXPECT_TRUE(loader.request(r)) << "the frame can be asked for again";
}

// A failed request stays in flight, so asking again is refused until forget() frees the key.
TEST(PreviewLoader, FailureKeepsTheKeyUntilForgotten) {
    auto repainter = std::make_shared<CountingRepainter>();
    PreviewLoader loader = PreviewLoader::spawn(repainter, nullptr, make_budget_cell());
    Request r;
    r.id = PhotoId("gone");
    r.path = "/nonexistent/gone.jpg";
    // The language is En at the request and Ru right after it. The worker may fail on either side
    // of the switch, so the English text expected below has to follow the language of the request.
    i18n::set_current_lang(i18n::Lang::En);
    ASSERT_TRUE(loader.request(r));
    i18n::set_current_lang(i18n::Lang::Ru);
    std::vector<PreviewMessage> got;
    ASSERT_TRUE(wait_for([&] {
        got = loader.drain();
        return !got.empty();
    }));
    const auto* failed = std::get_if<PreviewMessage::Failed>(&got[0].value);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->text.starts_with("Failed to open the frame: ")) << failed->text;
    EXPECT_FALSE(loader.request(r));
    loader.forget(r.id);
    EXPECT_TRUE(loader.request(r));
}

TEST(PreviewLoader, RefusedThreadsLeaveTheLoaderServingWithTheRest) {
    // One hundred refusals are more than the loader's threads, so not one decode worker starts.
    // The count goes back to 0 right after the spawn, or the refusals left over would hit later
    // threads.
    kavelon_base::worker::testing::refuse_next_spawns(100);
    PreviewLoader none = PreviewLoader::spawn(nullptr, std::make_shared<MemoryCache>(), make_budget_cell());
    kavelon_base::worker::testing::refuse_next_spawns(0);
    EXPECT_EQ(none.decode_workers(), 0u);
    EXPECT_FALSE(none.request(request_for("x"))) << "nobody would serve it";
}

// The count is the number of processors capped at three: 16 gives 3, 2 gives 2. An unknown number
// counts as one.
TEST(DecodeWorkerCount, AtMostThreeAndOneWhenUnknown) {
    const struct {
        std::optional<std::size_t> processors;
        std::size_t workers;
    } cases[] = {{16, 3}, {3, 3}, {2, 2}, {1, 1}, {std::nullopt, 1}};
    for (const auto& c : cases) EXPECT_EQ(PreviewLoader::decode_worker_count(c.processors), c.workers);
}

TEST(StoreThread, EvictsToTheBudgetEverySixtyFourStores) {
    // A budget of 0 turns eviction off. The 330 jobs run past 256 and leave ten after the last
    // multiple of 64, which is 320, and those ten must not evict again.
    for (std::uint64_t budget : {0ull, 5000ull}) {
        SCOPED_TRACE(budget);
        auto cache = std::make_shared<MemoryCache>();
        auto cell = make_budget_cell();
        cell->store(budget);
        auto [tx, rx] = kavelon_base::unbounded_channel<StoreJob>();
        for (int i = 0; i < 330; ++i) {
            (void)tx.send(StoreJob{gradient(2, 2), static_cast<std::uint64_t>(i), HashAlgorithm::AreaAverage, 0,
                                   PreviewSize::Full});
        }
        // Replacing the only sender closes the channel. The store thread body runs on this thread,
        // so it would otherwise wait for ever after the last job.
        tx = kavelon_base::Sender<StoreJob>(nullptr);
        preview_loader::run_store_thread(std::move(rx), cache, cell);
        EXPECT_EQ(cache->stores().size(), 330u);
        // Jobs 64, 128, 192, 256 (the counter wrapped to 0) and 320.
        EXPECT_EQ(cache->budget_calls(), budget == 0 ? std::vector<std::uint64_t>{}
                                                     : std::vector<std::uint64_t>(5, budget));
    }
}

StoreJob job_of(const std::string& frame, std::uint64_t key) {
    return StoreJob{gradient(64, 48), key, HashAlgorithm::AreaAverage, ENCODING_LOSSLESS_WEBP, PreviewSize::Full,
                    PhotoId(frame)};
}

// A job waits while a request is decoded; the frame left meanwhile, its
// job is dropped, while the job of the frame still shown is written.
TEST(StoreThread, WaitsForTheViewAndDropsFramesLeft) {
    auto cache = std::make_shared<MemoryCache>();
    auto view = std::make_shared<ViewState>();
    view->viewing(PhotoId("a"));
    // Set before the thread starts, or the job of frame a could be written at once.
    view->building(true);
    auto [tx, rx] = kavelon_base::unbounded_channel<StoreJob>();
    (void)tx.send(job_of("a", 1));
    std::thread store([&, rx = std::move(rx)]() mutable { preview_loader::run_store_thread(std::move(rx), cache, nullptr, view); });
    // The view moves on while the thread is still held, so the job of a is judged only after a has
    // been left.
    view->viewing(PhotoId("b"));
    (void)tx.send(job_of("b", 2));
    tx = kavelon_base::Sender<StoreJob>(nullptr);
    EXPECT_TRUE(cache->stores().empty()) << "nothing is written while a request is decoded";
    view->building(false);
    // The sender is already gone, so the thread ends after its last job. Joining first makes the
    // list below final.
    store.join();
    EXPECT_EQ(cache->stores(), (std::vector<MemoryCache::Entry>{{2, PreviewSize::Full}}));
}

// The callback tells whether to go on encoding. When it answers false, write_store returns false
// and leaves the cache untouched.
TEST(StoreThread, GivenUpEncodesStoreNothing) {
    MemoryCache cache;
    EXPECT_FALSE(write_store(cache, job_of("a", 1), [] { return false; }));
    EXPECT_TRUE(cache.stores().empty());
    EXPECT_TRUE(write_store(cache, job_of("a", 1), [] { return true; }));
    EXPECT_EQ(cache.stores().size(), 1u);
}

}  // namespace
}  // namespace preview_test
