#pragma once
// The viewer's preview loader: a single-slot request queue (the newest
// waiting request wins), up to three decode workers and one store thread.
// Owned and called on the UI thread; nothing here blocks it, and dropping
// the loader never waits for a decode.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_preview/cache_jobs.hpp"
#include "kavelon_preview/preview_request.hpp"
#include "kavelon_preview/view_state.hpp"

namespace kavelon_preview {

inline constexpr std::size_t PREVIEW_CHANNEL_CAPACITY = 8;
inline constexpr std::size_t STORE_JOB_CAPACITY = 2;
// Stored previews between two evictions to the store's budget.
inline constexpr unsigned STORE_EVICTION_RHYTHM = 64;

// Holds at most one request: a newer one displaces it.
class RequestQueue {
public:
    // The displaced request, if any.
    std::optional<Request> put(Request request);
    // Blocks until a request is pending (taken out) or the queue is closed
    // (none).
    std::optional<Request> take();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Request> pending_;
    bool closed_ = false;
};

class PreviewLoader {
public:
    // Starts the store thread (only with a store) and the decode workers.
    // A thread the system refuses is left out; the loader runs with what
    // it has.
    static PreviewLoader spawn(std::shared_ptr<kavelon_base::Repainter> repainter, SharedPreviewCache cache,
                               BudgetCell budget);

    PreviewLoader(PreviewLoader&&) noexcept = default;
    PreviewLoader& operator=(PreviewLoader&&) noexcept = delete;
    ~PreviewLoader();

    // False when stopped, when the request's key is in flight, or when no
    // decode worker runs to serve it.
    bool request(Request request);
    // Every waiting message, oldest first, without blocking. A full-size
    // tier lets its request key go.
    std::vector<PreviewMessage> drain();
    // Both request keys of the frame become requestable again.
    void forget(const kavelon_domain::PhotoId& id);
    // Refuses every later request; workers end before their next tier.
    void stop() { stop_->store(true); }

    [[nodiscard]] bool in_flight(const RequestKey& key) const { return requested_.contains(key); }
    [[nodiscard]] std::size_t decode_workers() const { return decode_workers_; }

    // Decode workers for a processor count: at most 3, and 1 when unknown.
    static std::size_t decode_worker_count(std::optional<std::size_t> processors);

private:
    PreviewLoader() = default;

    kavelon_base::Receiver<PreviewMessage> receiver_{nullptr};
    std::vector<kavelon_base::Worker> workers_;
    std::shared_ptr<RequestQueue> queue_;
    std::set<RequestKey> requested_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> repaint_pending_;
    std::shared_ptr<ViewState> view_;
    std::uint64_t generation_ = 1;
    std::size_t decode_workers_ = 0;
};

namespace preview_loader {

// The store thread's body: writes each job and keeps the store within the
// budget every STORE_EVICTION_RHYTHM stored jobs; ends when the channel
// closes. With a view, a job waits until no request is being decoded, an
// encode gives way to a request that starts (and is done again after it),
// and a job whose frame the viewer has left is dropped.
void run_store_thread(kavelon_base::Receiver<StoreJob> jobs, const SharedPreviewCache& cache,
                      const BudgetCell& budget, std::shared_ptr<ViewState> view = nullptr);

}  // namespace preview_loader

}  // namespace kavelon_preview
