#include "kavelon_preview/thumbnails.hpp"

#include <chrono>
#include <deque>

#include "kavelon_base/worker.hpp"
#include "thumbnail_make.hpp"

namespace kavelon_preview::loader {

namespace {

std::optional<ThumbnailRequest> next_request(SharedRequests& requests) {
    std::lock_guard lock(requests.mutex);
    while (true) {
        auto got = requests.receiver.recv_for(std::chrono::hours(1));
        if (got) return std::move(*got);
        if (got.error() == kavelon_base::RecvError::Disconnected) return std::nullopt;
    }
}

// A request waiting now, without waiting for one. When another worker holds
// the queue, it is waiting there itself: nothing is waiting.
std::optional<ThumbnailRequest> waiting_request(SharedRequests& requests) {
    std::unique_lock lock(requests.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    auto got = requests.receiver.try_recv();
    if (!got) return std::nullopt;
    return std::move(*got);
}

// To the store thread; written here when there is none or it is behind.
void hand_over(ThumbnailWorker& worker, ThumbnailStore made) {
    auto refused = worker.stores.try_send(std::move(made));
    if (!refused) write_thumbnail(*worker.cache, refused.error());
}

// Thumbnails a worker made but has not handed over yet; past this many the
// oldest goes before the next request.
constexpr std::size_t kPendingStores = 32;

}  // namespace

void run_thumbnail_worker(ThumbnailWorker worker) {
    // Every waiting request comes before storing what was already shown:
    // a screen of cells is decoded first, and stored while the queue is
    // empty.
    ThumbnailScratch scratch;
    const ThumbnailJob job{worker.cache, worker.sender, worker.repainter, worker.thumbnail_size,
                           worker.hash_algorithm};
    std::deque<ThumbnailStore> pending;
    while (true) {
        std::optional<ThumbnailRequest> request;
        if (pending.empty()) {
            request = next_request(*worker.requests);
            if (!request) return;
        } else {
            // A session left behind stores nothing more.
            if (worker.cancel->load()) return;
            request = waiting_request(*worker.requests);
            if (!request || pending.size() >= kPendingStores) {
                hand_over(worker, std::move(pending.front()));
                pending.pop_front();
            }
            if (!request) continue;
        }
        if (worker.cancel->load()) return;
        if (auto made = make_and_send(request->id, request->path, job, scratch))
            pending.push_back(std::move(*made));
    }
}

void run_thumbnail_store(CancelFlag cancel, kavelon_base::Receiver<ThumbnailStore> stores,
                         SharedPreviewCache cache) {
    kavelon_base::worker::lower_priority(10);
    while (true) {
        auto made = stores.recv_for(std::chrono::hours(1));
        if (!made && made.error() == kavelon_base::RecvError::Disconnected) return;
        if (cancel->load()) return;
        if (made && cache) write_thumbnail(*cache, *made);
    }
}

void send_thumbnail(const PhotoId& id, const std::filesystem::path& path, const SharedPreviewCache& cache,
                    kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter,
                    std::uint32_t thumbnail_size, HashAlgorithm hash_algorithm) {
    ThumbnailScratch scratch;
    const ThumbnailJob job{cache, sender, repainter, thumbnail_size, hash_algorithm};
    if (auto made = make_and_send(id, path, job, scratch)) write_thumbnail(*cache, *made);
}

}  // namespace kavelon_preview::loader
