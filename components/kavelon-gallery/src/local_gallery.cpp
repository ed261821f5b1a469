/*
 * Builds a gallery from scanned files, reading metadata in the build loop or ahead of it on reader
 * threads. The loop makes items in scan order; with readers, ReadAhead fills one slot per photo
 * and the loop collects it through take at the same index. Slots and counters are shared under one
 * mutex, and two condition variables signal room in the window and a finished slot. A stop request
 * or an exception ends the build before sorting, and leaving the function joins the readers.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_gallery {

namespace {

// `root_token` is photo_key::root_token(root), hashed once per build.
GalleryItem item_from_local(const std::filesystem::path& root, std::string_view root_token,
                            const kavelon_local::LocalPhoto& photo, const ExifMetadata& metadata) {
    GalleryItem item;
    item.id = kavelon_domain::PhotoKey::local(root, root_token, photo.path).to_photo_id();
    item.name = photo.name;
    item.media_path = photo.path;
    item.path_text = kavelon_base::utf8_lossy(photo.path.native());
    item.fingerprint = kavelon_domain::MediaFingerprint{photo.size, photo.modified, photo.name};
    item.modified_nanos = photo.modified_nanos;
    item.taken_at = metadata.taken_at.value_or(photo.taken_at);
    item.size = photo.size;
    item.gps = metadata.gps;
    item.dimensions = metadata.dimensions;
    return item;
}

// Reads the photos' metadata ahead of the build on a few threads, in scan
// order and never more than a window ahead of the photo being built, so an
// abandoned build leaves little work behind. The build still takes the
// results one after another in scan order.
class ReadAhead {
public:
    ReadAhead(const std::vector<kavelon_local::LocalPhoto>& photos, const MetadataProvider& metadata,
              const StopPredicate& stop, std::size_t readers)
        : photos_(photos), metadata_(metadata), stop_(stop), slots_(photos.size()) {
        readers = std::min(readers, photos.size());
        // Reserved so that the vector need not grow while threads run: a failed allocation then
        // would destroy joinable threads, which ends the process.
        threads_.reserve(readers);
        // A thread the system refuses is left out; with none the build reads alone.
        try {
            // Threads start in the constructor body, after the members are initialised, because
            // read() uses them at once.
            for (std::size_t i = 0; i < readers; ++i) threads_.emplace_back([this] { read(); });
        } catch (const std::system_error&) {
        }
    }
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, or a reader between its check and its wait could miss the
            // wake-up and the join would hang. A metadata call already under way is waited for.
            closed_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    bool running() const { return !threads_.empty(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The metadata of photo `index`; none when the readers stopped first.
    std::optional<ExifMetadata> take(std::size_t index) {
        std::unique_lock lock(mutex_);
        // Moves the window: at 0 the readers may claim photos 0 to 255, at 1 also photo 256. Calls
        // must come in rising order, one per photo, since the metadata is moved out.
        taken_ = index;
        room_.notify_all();
        // The wait ends because this photo lies inside the window, and readers that see a stop
        // still mark the slots they claim as Skipped.
        ready_.wait(lock, [&] { return slots_[index].state != Slot::Waiting; });
        // A provider's exception surfaces here, on the building thread and at its photo's turn, as
        // it would without readers.
        if (slots_[index].error) std::rethrow_exception(slots_[index].error);
        if (slots_[index].state == Slot::Skipped) return std::nullopt;
        return std::move(slots_[index].metadata);
    }

private:
    static constexpr std::size_t kWindow = 256;

    struct Slot {
        enum State : std::uint8_t { Waiting, Read, Skipped } state = Waiting;
        ExifMetadata metadata;
        std::exception_ptr error;
    };

    void read() {
        while (true) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return closed_ || next_ >= slots_.size() || next_ < taken_ + kWindow; });
                if (closed_ || next_ >= slots_.size()) return;
                // Claimed under the lock, so two readers cannot take the same photo. The slow read
                // then runs unlocked.
                index = next_++;
            }
            Slot slot;
            // Once one reader sees the stop, the others skip their photos without asking again.
            if (stopped_ || (stop_ && stop_())) {
                stopped_ = true;
                slot.state = Slot::Skipped;
            } else {
                try {
                    slot.metadata = metadata_(photos_[index]);
                    slot.state = Slot::Read;
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // stored for take.
                    slot.error = std::current_exception();
                    slot.state = Slot::Read;
                }
            }
            {
                std::lock_guard lock(mutex_);
                slots_[index] = std::move(slot);
            }
            ready_.notify_all();
        }
    }

    // These are references, so the photos and both callbacks must outlive this object.
    const std::vector<kavelon_local::LocalPhoto>& photos_;
    const MetadataProvider& metadata_;
    const StopPredicate& stop_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    // next_ is the next photo to claim and taken_ the one the build last asked for. Both, like
    // closed_, are guarded by mutex_; stopped_ is atomic because it is used outside the lock.
    std::size_t next_ = 0, taken_ = 0;
    bool closed_ = false;
    std::atomic<bool> stopped_{false};
};

}  // namespace

GalleryItem GalleryItem::from_local(const std::filesystem::path& root, const kavelon_local::LocalPhoto& photo,
                                    const ExifMetadata& metadata) {
    return item_from_local(root, kavelon_domain::photo_key::root_token(root), photo, metadata);
}

std::optional<Gallery> build_local_gallery_progress(const std::filesystem::path& root,
                                                    std::vector<kavelon_local::LocalPhoto> photos,
                                                    kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                    const BuildProgress& progress,
                                                    const MetadataProvider& metadata, std::size_t readers) {
    const std::string root_token = kavelon_domain::photo_key::root_token(root);
    std::vector<GalleryItem> items;
    items.reserve(photos.size());
    std::optional<ReadAhead> ahead;
    if (metadata && readers > 1 && photos.size() > 1) {
        ahead.emplace(photos, metadata, stop, readers);
        // With no thread started, take would wait forever, so the loop reads the metadata itself.
        if (!ahead->running()) ahead.reset();
    }
    for (const kavelon_local::LocalPhoto& photo : photos) {
        if (stop && stop()) return std::nullopt;
        ExifMetadata read;
        if (ahead) {
            // One item is added per turn, so items.size() is the index of the current photo.
            auto got = ahead->take(items.size());
            if (!got) return std::nullopt;
            read = std::move(*got);
        } else if (metadata) {
            read = metadata(photo);
        }
        items.push_back(item_from_local(root, root_token, photo, read));
        if (progress) progress(items.size(), photos.size());
    }
    return Gallery::from_items(std::move(items), sort);
}

std::optional<Gallery> build_local_gallery_until(const std::filesystem::path& root,
                                                 std::vector<kavelon_local::LocalPhoto> photos,
                                                 kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                 const MetadataProvider& metadata) {
    // Progress is left empty and readers stays at 1, so metadata and stop are called on the
    // caller's thread alone.
    return build_local_gallery_progress(root, std::move(photos), sort, stop, {}, metadata);
}

}  // namespace kavelon_gallery
