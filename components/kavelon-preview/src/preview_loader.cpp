/*
 * Decodes requested photos on up to three worker threads and hands the results back as messages. A
 * request waits in a queue of one place, where a newer one displaces it if no worker has taken it
 * yet. Results go through a bounded channel that drain empties, and tiers to be cached go through
 * a second one to a store thread, which encodes while nothing is being decoded. The shared
 * ViewState tells that thread when to wait or drop a job.
 */
#include "kavelon_preview/preview_loader.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include "kavelon_base/log.hpp"
#include "kavelon_preview/pixel_buffers.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_profile.hpp"

namespace kavelon_preview {

// Returns the request that was still waiting, if there was one, so that the caller can clear its
// record of it. The notify comes after the lock is released, so the woken worker does not run into
// a held mutex.
std::optional<Request> RequestQueue::put(Request request) {
    std::optional<Request> displaced;
    {
        std::lock_guard lock(mutex_);
        displaced = std::exchange(pending_, std::move(request));
    }
    ready_.notify_one();
    return displaced;
}

std::optional<Request> RequestQueue::take() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a put or close that came before the wait. A request still pending
    // at close is handed out; an empty result means closed and ends the worker's loop.
    ready_.wait(lock, [&] { return pending_.has_value() || closed_; });
    return std::exchange(pending_, std::nullopt);
}

void RequestQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Several workers may be waiting, and each has to wake to see that the queue is closed.
    ready_.notify_all();
}

namespace {

struct DecodeWorker {
    std::shared_ptr<RequestQueue> queue;
    DecodeContext context;
    kavelon_base::Sender<PreviewMessage> sender;
    kavelon_base::Sender<StoreJob> store_jobs;
    std::shared_ptr<ViewState> view;
};

// A request being decoded, for as long as it lives.
struct Building {
    explicit Building(ViewState& view) : view(view) { view.building(true); }
    ~Building() { view.building(false); }
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
    ViewState& view;
};

void run_decode_worker(DecodeWorker worker) {
    // The store function offers and never waits: a full channel drops the job.
    // A copy of the sender: a stored-tier lookup may still store after the
    // worker moved on.
    worker.context.store = [jobs = worker.store_jobs](StoreJob job) mutable { (void)jobs.try_send(std::move(job)); };
    // Set here and not in spawn, because the worker is moved into its thread and a pointer taken
    // earlier would point at the old object.
    worker.context.sender = &worker.sender;
    while (auto request = worker.queue->take()) {
        // Closing the queue does not discard a pending request, so the flag is checked after each
        // take, before a decode begins.
        if (worker.context.stop->load()) return;
        i18n::set_current_lang(request->lang);
        // Lives to the end of the loop body, so the view learns that the decode is over however
        // run_request returns.
        const Building building(*worker.view);
        run_request(std::move(*request), worker.context);
    }
}

// Encoding a full tier takes the better part of a second: the store thread
// yields the processor to anything else that wants it.
void lower_this_thread() { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); }

// Writes the job once no request is being decoded; false when the frame
// was left (or the loader stopped) and the job is dropped, at once, so its
// buffer serves the next frame's tiers.
bool store_when_idle(PreviewCacheBackend& cache, const StoreJob& job, ViewState& view) {
    while (true) {
        if (!view.wait_to_store(job.id)) return false;
        // A new decode or a left frame makes write_store give up and return false. The loop then
        // waits again, and the encoding starts over from the beginning.
        if (write_store(cache, job, [&] { return !view.busy() && !view.left(job.id); })) return true;
    }
}

}  // namespace

namespace preview_loader {

void run_store_thread(kavelon_base::Receiver<StoreJob> jobs, const SharedPreviewCache& cache,
                      const BudgetCell& budget, std::shared_ptr<ViewState> view) {
    // Without a view there is nothing to yield to: the priority stays as it is and jobs are
    // written as they come.
    if (view) lower_this_thread();
    std::uint8_t counter = 0;
    while (true) {
        auto job = jobs.recv_for(std::chrono::hours(1));
        if (!job) {
            // An hour without jobs only starts another wait; the thread ends when the channel is
            // disconnected.
            if (job.error() == kavelon_base::RecvError::Disconnected) return;
            continue;
        }
        const bool stored = view ? store_when_idle(*cache, *job, *view) : (write_store(*cache, *job), true);
        // The pixels go back to the pool for dropped jobs as well, and only after write_store has
        // finished reading them.
        pixel_buffers::give(std::move(job->image.pixels));
        if (!stored) continue;
        ++counter;  // wraps after 255, keeping the rhythm
        // The budget is read anew after each finished job, so a changed value takes effect while
        // the thread runs. A missing budget and one of 0 both mean no eviction.
        const std::uint64_t bytes = budget ? budget->load() : 0;
        if (counter % STORE_EVICTION_RHYTHM == 0 && bytes != 0) cache->evict_to_budget(bytes);
    }
}

}  // namespace preview_loader

std::size_t PreviewLoader::decode_worker_count(std::optional<std::size_t> processors) {
    if (!processors || *processors == 0) return 1;
    // Eight processors give 3 workers and two give 2; an unknown count or 0 gave 1 above.
    return std::min<std::size_t>(*processors, 3);
}

PreviewLoader PreviewLoader::spawn(std::shared_ptr<kavelon_base::Repainter> repainter, SharedPreviewCache cache,
                                   BudgetCell budget) {
    PreviewLoader loader;
    loader.queue_ = std::make_shared<RequestQueue>();
    auto [sender, receiver] = kavelon_base::bounded_channel<PreviewMessage>(PREVIEW_CHANNEL_CAPACITY);
    loader.receiver_ = std::move(receiver);
    const bool profile = preview_profile::profile_enabled();
    loader.stop_ = std::make_shared<std::atomic<bool>>(false);
    loader.repaint_pending_ = std::make_shared<std::atomic<bool>>(false);
    auto [store_sender, store_receiver] = kavelon_base::bounded_channel<StoreJob>(STORE_JOB_CAPACITY);
    loader.view_ = std::make_shared<ViewState>();

    kavelon_base::Worker store_thread;
    if (cache) {
        auto jobs = std::make_shared<kavelon_base::Receiver<StoreJob>>(std::move(store_receiver));
        store_thread = kavelon_base::worker::spawn([jobs, cache, budget, view = loader.view_] {
            preview_loader::run_store_thread(std::move(*jobs), cache, budget, view);
        });
    }
    // Without a store thread the receiver is gone: store jobs are dropped.
    store_receiver = kavelon_base::Receiver<StoreJob>(nullptr);

    const std::size_t wanted = decode_worker_count(kavelon_base::worker::available_parallelism());
    for (std::size_t i = 0; i < wanted; ++i) {
        DecodeWorker worker{loader.queue_,
                            DecodeContext{cache, loader.stop_, {}, nullptr, loader.repaint_pending_, repainter, profile},
                            sender, store_sender, loader.view_};
        kavelon_base::Worker thread =
            kavelon_base::worker::spawn([worker = std::move(worker)]() mutable { run_decode_worker(std::move(worker)); });
        if (thread.running()) loader.workers_.push_back(std::move(thread));
    }
    // Counted before the store thread joins the list, so the number covers decoding threads alone.
    // If it is 0, request turns everything down.
    loader.decode_workers_ = loader.workers_.size();
    if (loader.decode_workers_ < wanted) {
        LOG_WARN("preview", "декодируют {} потоков из {}", loader.decode_workers_, wanted);
    }
    if (store_thread.running()) loader.workers_.push_back(std::move(store_thread));
    return loader;
}

PreviewLoader::~PreviewLoader() {
    if (!queue_) return;  // moved from
    // The flag must be set before the queue is closed: a worker woken by the close may still
    // receive a pending request, and it is the flag that keeps it from decoding it.
    stop_->store(true);
    view_->stop();
    queue_->close();
    kavelon_base::worker::reap(std::move(workers_));
    // The kept tier buffers are for this loader's next frames; freeing them
    // takes milliseconds.
    (void)kavelon_base::worker::spawn([] { pixel_buffers::release_all(); });
}

bool PreviewLoader::request(Request request) {
    if (stop_->load() || decode_workers_ == 0) return false;
    // A photo and its original variant are separate keys. A key stays until its full tier is
    // drained, its request is displaced or forget is called; until then the same request is
    // refused.
    if (!requested_.insert(RequestKey{request.id, request.original}).second) return false;
    request.generation = generation_;
    if (generation_ != UINT64_MAX) ++generation_;
    request.submitted_at = std::chrono::steady_clock::now();
    request.start_tier = 1;
    request.lang = i18n::current_lang();
    // Has to come before the put, which moves the request away together with its id.
    view_->viewing(request.id);
    if (auto displaced = queue_->put(std::move(request))) {
        // The displaced request will not be decoded, so its key is released and the photo can be
        // asked for again.
        requested_.erase(RequestKey{displaced->id, displaced->original});
    }
    return true;
}

std::vector<PreviewMessage> PreviewLoader::drain() {
    // Lowered before the channel is emptied, so a message that arrives after the last try_recv can
    // raise it again; lowering it afterwards could wipe out that signal.
    repaint_pending_->store(false);
    std::vector<PreviewMessage> out;
    while (auto message = receiver_.try_recv()) {
        if (const auto* ready = std::get_if<PreviewMessage::Ready>(&message->value)) {
            // The full tier completes a request; smaller tiers leave the key in place, so the
            // photo is not queued twice.
            if (ready->tier == PreviewSize::Full) requested_.erase(RequestKey{ready->id, ready->original});
        }
        out.push_back(std::move(*message));
    }
    return out;
}

void PreviewLoader::forget(const kavelon_domain::PhotoId& id) {
    requested_.erase(RequestKey{id, false});
    requested_.erase(RequestKey{id, true});
}

}  // namespace kavelon_preview
