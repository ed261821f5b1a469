/*
 * Races two ways to get the full tier: one worker decodes the stored bytes while another makes the
 * image from the source. Both post into Shared under its mutex and wake the request, which takes
 * the earlier answer with first and can still wait for the stored one with stored. If the stored
 * bytes turn out not to decode, store_if_stored_fails has the tier made again and stored.
 */
#include "stored_full.hpp"

#include <exception>

#include "kavelon_base/worker.hpp"

namespace kavelon_preview {

struct FullTierRace::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stored_done = false;
    // Kept apart from stored, which is emptied once the image is handed out and so cannot tell
    // success from failure.
    bool stored_ok = false;
    std::optional<kavelon_image::Rgba8Image> stored;  // when it decoded
    std::optional<Made> made;
    bool request_gone = false;
    // Left by store_if_stored_fails while the decode still runs; the decoder takes it up if it
    // fails.
    std::optional<StoreJob> parked;
    // May be called more than once and from different threads, so it must not use up what it
    // captured.
    std::function<Made()> make;
    std::function<void(StoreJob)> store;
};

std::optional<FullTierRace> FullTierRace::start(std::vector<std::uint8_t> bytes, std::function<Made()> make,
                                                std::function<void(StoreJob)> store) {
    auto shared = std::make_shared<Shared>();
    shared->store = std::move(store);
    shared->make = std::move(make);
    kavelon_base::Worker maker = kavelon_base::worker::spawn([shared] {
        // The request waits for an answer, so a failure is one too.
        Made made = std::unexpected(MediaError::io_text("the frame could not be made"));
        try {
            made = shared->make();
        } catch (const std::exception&) {
        }
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->request_gone) shared->made = std::move(made);
        }
        shared->changed.notify_all();
    });
    // Without the maker a failed decode would leave first waiting for ever, so no race is started.
    if (!maker.running()) return std::nullopt;
    // spawn gets a copy, so this one can still run here if the thread is refused.
    const auto decode = [shared, bytes = std::move(bytes)] {
        std::optional<kavelon_image::Rgba8Image> image;
        if (auto frame = kavelon_image::decode_image(bytes)) image = kavelon_image::to_rgba8(*frame);
        std::optional<StoreJob> job;
        {
            std::lock_guard lock(shared->mutex);
            shared->stored_done = true;
            shared->stored_ok = image.has_value();
            // Done under the same lock as stored_done: a job is either parked before this point
            // and found here, or its caller sees the decode finished and deals with it.
            if (!image) job = std::exchange(shared->parked, std::nullopt);
            if (!shared->request_gone) shared->stored = std::move(image);
        }
        shared->changed.notify_all();
        if (!job || !shared->store) return;
        try {
            if (auto made = shared->make()) {
                job->image = std::move(*made);
                shared->store(std::move(*job));
            }
        } catch (const std::exception&) {
            // Storing is only an optimisation.
        }
    };
    // Without a second thread the stored tier is decoded here, beside the
    // maker all the same.
    kavelon_base::Worker decoder = kavelon_base::worker::spawn(decode);
    if (!decoder.running()) decode();
    return FullTierRace(std::move(shared));
}

FullTierRace::~FullTierRace() {
    if (!shared_) return;  // moved from
    std::lock_guard lock(shared_->mutex);
    // Results that arrive later are dropped, and those already here are freed now instead of with
    // the last thread.
    shared_->request_gone = true;
    shared_->stored.reset();
    shared_->made.reset();
}

FullTierRace::First FullTierRace::first() {
    std::unique_lock lock(shared_->mutex);
    // A failed decode does not end this wait, but the maker posts an error as its answer too. Once
    // made has been handed out it is not set again, so ask stored for the other image.
    shared_->changed.wait(lock, [&] { return shared_->stored || shared_->made; });
    First out;
    if (shared_->stored) out.stored = std::exchange(shared_->stored, std::nullopt);
    else out.made = std::exchange(shared_->made, std::nullopt);
    return out;
}

std::optional<kavelon_image::Rgba8Image> FullTierRace::stored() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->stored_done; });
    // Empty when the decode failed or first already took the image.
    return std::exchange(shared_->stored, std::nullopt);
}

bool FullTierRace::stored_failed() {
    std::lock_guard lock(shared_->mutex);
    // False while the decode is still running.
    return shared_->stored_done && !shared_->stored_ok;
}

void FullTierRace::store_if_stored_fails(StoreJob job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->stored_done) {
            shared_->parked = std::move(job);
            return;
        }
        if (shared_->stored_ok) return;
    }
    // It failed just now: the tier is made again here, after it was shown.
    if (auto made = shared_->make(); made && shared_->store) {
        job.image = std::move(*made);
        shared_->store(std::move(job));
    }
}

}  // namespace kavelon_preview
