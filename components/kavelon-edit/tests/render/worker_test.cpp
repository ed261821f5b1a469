/*
 * Runs the worker started by `spawn_engine` against a decoder the tests can stop mid-decode,
 * talking to it only through its command and message channels. `Gate` makes the timing certain: a
 * test sends a load, waits until the decode has begun, acts, then lets the decode finish. Two
 * tests check that the worker lets go of its repainter once the channels are dropped, and one that
 * edits queued during a decode end in a single further render.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kavelon_edit/render/engine.hpp"
#include "support/compare_fixture.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using namespace std::chrono_literals;

const PhotoId A("local:a");

// A decoder that holds the worker inside its first decode until released.
struct Gate {
    // Guards both flags; one condition variable carries both signals, the worker's entry and the
    // test's release.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // The decoder keeps a pointer to this Gate, so the Gate must outlive every decode.
    DecodeFn decoder() {
        return [this](const std::filesystem::path&) -> std::expected<kavelon_image::Rgba8Image, std::string> {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets `wait_entered` and `release` in. `open` is
            // never cleared, so later decodes pass straight through.
            changed.wait(lock, [&] { return open; });
            return test::solid(8, 8, {9, 9, 9, 255});
        };
    }
    void wait_entered() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return entered; }));
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

Command load() { return Command{Command::Load{A, "a", EditRecipe{}, i18n::Lang::En}}; }

// Skips other kinds of message; the 60 seconds start afresh with each one.
std::optional<Message::Rendered> next_rendered(kavelon_base::Receiver<Message>& messages) {
    for (;;) {
        auto m = messages.recv_for(60s);
        if (!m) return std::nullopt;
        if (auto* r = std::get_if<Message::Rendered>(&m->value)) return std::move(*r);
    }
}

TEST(RenderWorker, EndsWhenTheViewDropsItsCommandSender) {
    Gate gate;
    gate.release();
    auto repainter = std::make_shared<test::CountingRepainter>();
    const std::weak_ptr<test::CountingRepainter> worker_holds = repainter;
    // The exchange leaves the test without a reference of its own, so `worker_holds` can expire.
    auto channels = spawn_engine(std::exchange(repainter, nullptr), gate.decoder());
    ASSERT_TRUE(channels.commands.send(load()));
    ASSERT_TRUE(next_rendered(channels.messages));
    { auto dropped = std::move(channels.commands); }
    // The worker's own sender goes with it.
    auto last = channels.messages.recv_for(60s);
    while (last) last = channels.messages.recv_for(60s);
    // A timeout ends the loop too; this check tells it from a closed channel.
    EXPECT_EQ(last.error(), kavelon_base::RecvError::Disconnected);
    EXPECT_TRUE(test::released_soon(worker_holds));
}

TEST(RenderWorker, AViewClosedDuringABatchEndsTheWorkerAfterThatPhase) {
    Gate gate;
    auto repainter = std::make_shared<test::CountingRepainter>();
    const std::weak_ptr<test::CountingRepainter> worker_holds = repainter;
    {
        auto channels = spawn_engine(std::exchange(repainter, nullptr), gate.decoder());
        ASSERT_TRUE(channels.commands.send(load()));
        gate.wait_entered();
    }
    // Opened only after both channel ends are gone, so the decode is still running when the view
    // closes.
    gate.release();
    EXPECT_TRUE(test::released_soon(worker_holds));
}

TEST(RenderWorker, QuickChangesDuringABatchRenderOnceInTheNext) {
    Gate gate;
    auto repainter = std::make_shared<test::CountingRepainter>();
    auto channels = spawn_engine(repainter, gate.decoder());
    ASSERT_TRUE(channels.commands.send(load()));
    gate.wait_entered();
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(
            channels.commands.send(Command{Command::Render{A, test::exposure(0.01f * i), RenderJob{}}}));
    }
    gate.release();

    const auto first = next_rendered(channels.messages);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->recipe, EditRecipe{});
    const auto second = next_rendered(channels.messages);
    ASSERT_TRUE(second);
    // The tenth command's value, computed the same way, so exact equality holds; the nine before
    // it gave no image.
    EXPECT_EQ(second->recipe.exposure, 0.01f * 10);
    EXPECT_FALSE(channels.messages.recv_for(50ms)) << "a third image arrived";
    EXPECT_GE(repainter->repaints.load(), 2);
}

}  // namespace
}  // namespace kavelon_edit::render
