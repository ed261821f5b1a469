/*
 * Runs one archive job on a detached thread and passes its outcome back through a channel. The
 * receiver kept in the guarded state doubles as the busy mark: starting sets it, and taking the
 * outcome or joining clears it. Stopping is cooperative, since the shared cancel flag ends a run
 * only where the job checks its budget.
 */
#include "archive/archive_worker.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_desktop::archive {

std::optional<std::string> ArchiveBudget::check() const {
    // A null flag or an absent deadline sets no limit. The deadline itself already counts as too
    // late.
    if (cancel && cancel->load()) return std::string(CANCELLED_TEXT);
    if (deadline && now() >= *deadline) return std::string(DEADLINE_TEXT);
    return std::nullopt;
}

ArchiveBudget ArchiveBudget::starting_now() {
    ArchiveBudget budget;
    budget.deadline = budget.now() + RUN_BUDGET;
    return budget;
}

std::expected<void, std::string> start_archive_worker(GuardedArchiveState& guarded,
                                                      std::shared_ptr<std::atomic<bool>> cancel,
                                                      const WorkerTexts& texts,
                                                      std::move_only_function<ArchiveResult()> job) {
    // The lock covers both the tests and the store, so two simultaneous callers cannot both start
    // a worker.
    return guarded.with([&](ArchiveState& state, bool poisoned) -> std::expected<void, std::string> {
        if (poisoned) return std::unexpected(std::string(texts.unusable));
        // A finished job still counts as busy until its outcome has been taken.
        if (state.receiver) return std::unexpected(std::string(texts.busy));
        auto [sender, receiver] = kavelon_base::unbounded_channel<ArchiveResult>();
        // Linux limits a thread name to 15 bytes plus the terminator, and pthread_setname_np
        // refuses longer ones.
        const std::string name(texts.thread_name.substr(0, 15));
        try {
            // The job's failure texts are shown, so they are formed in the
            // window's language.
            std::thread thread(i18n::in_current_lang([job = std::move(job), sender = std::move(sender), name]() mutable {
                pthread_setname_np(pthread_self(), name.c_str());
                // A job that throws ends here without an outcome; the take
                // then reports the vanished text.
                try {
                    (void)sender.send(job());
                } catch (...) {
                }
            }));
            thread.detach();
        } catch (const std::system_error& e) {
            // Nothing has been stored yet, so the state stays free for another attempt.
            return std::unexpected(e.code().message());
        }
        state.receiver.emplace(std::move(receiver));
        state.cancel = std::move(cancel);
        return {};
    });
}

std::optional<ArchiveResult> take_archive_result(GuardedArchiveState& guarded, std::string_view vanished) {
    return guarded.with([&](ArchiveState& state, bool) -> std::optional<ArchiveResult> {
        if (!state.receiver) return std::nullopt;
        auto got = state.receiver->try_recv();
        // Only an empty channel means the job is still running. A disconnected one falls through,
        // frees the state and yields the vanished text.
        if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
        state.receiver.reset();
        state.cancel.reset();
        if (!got) return ArchiveResult(std::unexpected(std::string(vanished)));
        return std::move(*got);
    });
}

void shutdown_archive(GuardedArchiveState& guarded) {
    guarded.with([](ArchiveState& state, bool) {
        if (state.cancel) state.cancel->store(true);
    });
}

void join_archive(GuardedArchiveState& guarded, const JoinTiming& timing) {
    // Both are taken out under the lock so that the wait below runs without it. A later take finds
    // nothing, and the outcome received here is discarded.
    auto [receiver, cancel] = guarded.with([](ArchiveState& state, bool) {
        return std::pair(std::exchange(state.receiver, std::nullopt), std::exchange(state.cancel, nullptr));
    });
    if (cancel) cancel->store(true);
    if (!receiver) return;
    const auto deadline = timing.now() + timing.grace;
    for (;;) {
        auto got = receiver->try_recv();
        if (got || got.error() == kavelon_base::RecvError::Disconnected) return;
        // Tested after the receive, so even a zero grace period looks once. With the defaults,
        // 3000 ms at 20 ms steps is about 150 looks.
        if (timing.now() >= deadline) return;
        timing.sleep(timing.poll);
    }
}

}  // namespace kavelon_desktop::archive
