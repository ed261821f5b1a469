/*
 * Passes bands from a decoding thread to a reducing thread through a fixed ring of buffers. An
 * index moves from free_ to writing_ (slot), to ready_ (publish), and back to free_ once run has
 * reduced it; mutex_ guards these moves, and changed_ wakes both sides.
 */
#include "band_pipe.hpp"

namespace kavelon_preview {

BandPipe::BandPipe(std::size_t slot_bytes, Reduce reduce) : reduce_(std::move(reduce)) {
    for (std::size_t i = 0; i < kSlots; ++i) {
        slots_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(slot_bytes));
        free_.push_back(i);
    }
}

std::unique_ptr<BandPipe> BandPipe::start(std::size_t slot_bytes, Reduce reduce) {
    std::unique_ptr<BandPipe> pipe(new BandPipe(slot_bytes, std::move(reduce)));
    pipe->thread_ = kavelon_base::worker::spawn([p = pipe.get()] { p->run(); });
    if (!pipe->thread_.running()) return nullptr;
    return pipe;
}

BandPipe::~BandPipe() { finish(); }

std::uint8_t* BandPipe::slot() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty(); });
    // Only one index is remembered, so each slot() needs its publish() before the next slot(), or
    // the earlier buffer drops out of circulation.
    writing_ = free_.front();
    free_.pop_front();
    return slots_[writing_].get();
}

void BandPipe::publish(std::uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        ready_.emplace_back(writing_, count);
    }
    changed_.notify_all();
}

void BandPipe::finish() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BandPipe::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return ended_ || !ready_.empty(); });
        // Tested after the wait, so bands still queued when ended_ is set are reduced before the
        // thread leaves.
        if (ready_.empty()) return;
        const auto [slot, count] = ready_.front();
        ready_.pop_front();
        lock.unlock();
        reduce_(slots_[slot].get(), count);
        lock.lock();
        free_.push_back(slot);
        changed_.notify_all();
    }
}

}  // namespace kavelon_preview
