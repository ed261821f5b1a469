/*
 * Starts gallery load sessions and holds the caller's side of them. start() creates two bounded
 * channels, messages out of the session and thumbnail requests into it, gives the far ends to a
 * new thread and the near ends to the GalleryLoadSession. The three spawn functions differ only in
 * the body they run there. Both sides share one cancel flag, which the destructor raises before it
 * closes the channels.
 */
#include "kavelon_preview/load_session.hpp"

#include <algorithm>

#include "kavelon_i18n/i18n.hpp"
#include "session_thread.hpp"

namespace kavelon_preview {

GalleryLoadSession::GalleryLoadSession(kavelon_base::Receiver<LoadMessage> receiver,
                                       kavelon_base::Sender<ThumbnailRequest> request_sender, CancelFlag cancel,
                                       kavelon_base::Worker session_thread, bool is_stream)
    : receiver_(std::move(receiver)),
      request_sender_(std::move(request_sender)),
      cancel_(std::move(cancel)),
      session_thread_(std::move(session_thread)),
      is_stream_(is_stream) {}

GalleryLoadSession::~GalleryLoadSession() {
    if (!cancel_) return;  // moved from
    // Raised before the channels close, so a worker released by the closing already finds the
    // session cancelled.
    cancel_->store(true);
    std::vector<kavelon_base::Worker> threads;
    threads.push_back(std::move(session_thread_));
    kavelon_base::worker::reap(std::move(threads));
    // Later sends fail and a worker blocked on a full channel is released;
    // then idle workers wake to a closed queue.
    receiver_ = kavelon_base::Receiver<LoadMessage>(nullptr);
    request_sender_.reset();
}

void GalleryLoadSession::request_thumbnail(const PhotoId& id, const std::filesystem::path& path) {
    if (!cancel_ || cancel_->load() || !request_sender_) return;
    // An id already in flight is not queued again, so repeated calls for the same cell cost one
    // set lookup.
    if (!in_flight_.insert(id).second) return;
    // try_send does not wait. When the queue takes no more, the id is forgotten again, so that a
    // later call can retry; left in the set, it would block its own photo.
    if (!request_sender_->try_send(ThumbnailRequest{id, path})) in_flight_.erase(id);
}

// Makes the queue match the cells now drawn. With A, B and C queued and cells C and D given, A and
// B are withdrawn, C keeps its place and D is added. Withdrawing comes first, which makes room in
// the bounded queue. A request that a worker has already taken is no longer in the queue, so it
// stays in flight.
void GalleryLoadSession::request_thumbnails(std::span<const ThumbnailRequest> cells) {
    if (!cancel_ || cancel_->load() || !request_sender_) return;
    const auto drawn = [&](const PhotoId& id) {
        return std::any_of(cells.begin(), cells.end(), [&](const ThumbnailRequest& c) { return c.id == id; });
    };
    for (const ThumbnailRequest& gone :
         request_sender_->withdraw_if([&](const ThumbnailRequest& r) { return !drawn(r.id); })) {
        // Without this, a withdrawn photo scrolled back into view would count as in flight and
        // never be requested again.
        in_flight_.erase(gone.id);
    }
    for (const ThumbnailRequest& cell : cells) request_thumbnail(cell.id, cell.path);
}

namespace loader {

// An unknown or zero count gives 2 workers; otherwise one per processor up to 4, so 1 gives 1 and
// 8 gives 4.
std::size_t thumbnail_worker_count(std::optional<std::size_t> processors) {
    if (!processors || *processors == 0) return 2;
    return std::min<std::size_t>(*processors, 4);
}

namespace {

template <class Body>
GalleryLoadSession start(bool is_stream, Body body) {
    auto [messages, receiver] = kavelon_base::bounded_channel<LoadMessage>(LOAD_CHANNEL_CAPACITY);
    auto [requests, request_receiver] = kavelon_base::bounded_channel<ThumbnailRequest>(THUMBNAIL_QUEUE_CAPACITY);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // cancel is copied here and moved only into the returned session, so both ends hold the same
    // flag.
    SessionEnds ends{std::move(messages), std::make_shared<SharedRequests>(std::move(request_receiver)),
                     cancel};
    // When the system refuses the thread its ends die with the closure, and
    // the receiver sees a channel that closed without a result.
    // Failure texts are formed in the language of the interface.
    kavelon_base::Worker thread = kavelon_base::worker::spawn(
        [body = std::move(body), ends = std::move(ends), lang = i18n::current_lang()]() mutable {
            // The language was read on the calling thread when the closure was built, and is set
            // before the body can form any text.
            i18n::set_current_lang(lang);
            body(ends);
        });
    return GalleryLoadSession(std::move(receiver), std::move(requests), std::move(cancel), std::move(thread),
                              is_stream);
}

}  // namespace

GalleryLoadSession spawn_load(const std::filesystem::path& folder, const std::filesystem::path& root,
                              kavelon_domain::SortSpec sort, SharedRepainter repainter, ThumbnailSettings settings) {
    // Folder and root are captured by value, because the thread may outlive the caller's
    // references.
    return start(false, [folder, root, sort, repainter = std::move(repainter),
                         settings = std::move(settings)](SessionEnds& ends) {
        run_local_session(ends, folder, root, sort, repainter, settings);
    });
}

GalleryLoadSession spawn_remote_folder(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend,
                                       kavelon_domain::PhotoSource source, kavelon_domain::RemotePath folder,
                                       kavelon_domain::SortSpec sort, SharedRepainter repainter,
                                       ThumbnailSettings settings) {
    RemoteListing listing{std::move(backend), kavelon_domain::disk::list_all(std::move(folder)), false,
                          REMOTE_FOLDER_PAGE_LIMIT, false};
    // mutable lets the body move the listing out, so it can run only once.
    return start(false, [listing = std::move(listing), source = std::move(source), sort,
                         repainter = std::move(repainter), settings = std::move(settings)](SessionEnds& ends) mutable {
        run_remote_session(ends, std::move(listing), source, sort, repainter, settings);
    });
}

GalleryLoadSession spawn_remote_stream(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend,
                                       kavelon_domain::PhotoSource source, kavelon_domain::SortSpec sort,
                                       SharedRepainter repainter, ThumbnailSettings settings) {
    RemoteListing listing{std::move(backend), kavelon_domain::disk::stream_all(), true, REMOTE_STREAM_PAGE_LIMIT,
                          true};
    // The true given to start marks the handle itself as a stream; the listing covers stream_all()
    // and no single folder.
    return start(true, [listing = std::move(listing), source = std::move(source), sort,
                        repainter = std::move(repainter), settings = std::move(settings)](SessionEnds& ends) mutable {
        run_remote_session(ends, std::move(listing), source, sort, repainter, settings);
    });
}

}  // namespace loader

}  // namespace kavelon_preview
